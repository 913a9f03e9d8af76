#pragma once
// libxml2 writes some of its complaints (a byte the declared encoding cannot convert, an I/O
// error) straight to standard error, past the error handler of the parse that caused them.
// While one of these lives, those lines are kept from the terminal and only counted, so the
// caller can say in its own words what was wrong with the file.

namespace kel {

class QuietXmlParser {
public:
    QuietXmlParser();
    ~QuietXmlParser();
    QuietXmlParser(const QuietXmlParser&) = delete;
    QuietXmlParser& operator=(const QuietXmlParser&) = delete;

    // Whether libxml2 complained on its generic channel while this lived.
    bool complained() const { return complaints_ > 0; }

private:
    static void swallow(void* self, const char* format, ...);

    int complaints_ = 0;
    void* previousContext_;
    void (*previousHandler_)(void*, const char*, ...);
};

} // namespace kel
