#pragma once
// The program's one exception type: an operation that cannot go on carries the text the
// operator is shown. Database errors derive from it (data/Database.h).

#include <QString>

#include <stdexcept>

namespace kel {

class Error : public std::runtime_error {
public:
    explicit Error(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const { return text_; }

private:
    QString text_;
};

// The text of any exception as the operator should read it.
inline QString errorText(const std::exception& e) {
    if (auto* k = dynamic_cast<const Error*>(&e))
        return k->text();
    return QString::fromUtf8(e.what());
}

} // namespace kel
