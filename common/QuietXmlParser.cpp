#include "common/QuietXmlParser.h"

#include <libxml/xmlerror.h>

namespace kel {

// libxml2's generic channel is per thread; the previous one is put back on leaving, so
// guards nest.
QuietXmlParser::QuietXmlParser()
    : previousContext_(xmlGenericErrorContext), previousHandler_(xmlGenericError) {
    xmlSetGenericErrorFunc(this, &QuietXmlParser::swallow);
}

QuietXmlParser::~QuietXmlParser() {
    xmlSetGenericErrorFunc(previousContext_, previousHandler_);
}

void QuietXmlParser::swallow(void* self, const char*, ...) {
    ++static_cast<QuietXmlParser*>(self)->complaints_;
}

} // namespace kel
