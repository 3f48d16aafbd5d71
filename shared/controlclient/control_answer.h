#pragma once
// The answers of the control socket: an XML document whose root (`answer`) holds the
// command's payload and then one or more `status` elements. The first status is the
// result: "OK" means success, any other text is the message to show. A setconfig
// whose new account cannot log on answers the logon failure first and "OK" second.

#include <pugixml.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.h"
#include "shared/common/datetime.h"
#include "shared/common/settings.h"

namespace findlark {

// An answer that is no XML document, or has no status.
class EControlAnswerError : public Exception {
public:
    using Exception::Exception;
};

// One event of the service's log, as getevents sends them (newest first).
struct TControlEvent {
    TDateTime Ts = 0;       // 0 when the item has no readable time
    std::int32_t Type = 0;  // 0 error, 1 warning, 2 information
    std::string Text;
    friend bool operator==(const TControlEvent&, const TControlEvent&) = default;
};

class TControlAnswer {
public:
    // Raises EControlAnswerError "Malformed answer: ..." for text that is no XML
    // document with a root element.
    explicit TControlAnswer(std::string_view xml);

    // Every status text in document order.
    std::vector<std::string> Statuses() const;
    // The first; raises EControlAnswerError "Unable to locate the reply status".
    std::string Status() const;
    // The first status is exactly "OK".
    bool Succeeded() const { return Status() == "OK"; }

    // getconfig: the settings and the runtime information, when present. The records
    // start cleared, so an element missing from the answer reads as 0 or empty. A
    // runtimeinfo Boolean that is no Boolean raises EConvertError.
    std::optional<TSettings> Settings() const;
    std::optional<TRuntimeInfo> RuntimeInfo() const;

    // getevents: the `item` children of `events`, in document order.
    std::vector<TControlEvent> Events() const;

    pugi::xml_node Root() const { return FDocument.document_element(); }

private:
    pugi::xml_document FDocument;
};

}  // namespace findlark
