// Dates in the packet's own text form (util/DateText.h).
#include "engine/PacketImpl.h"
#include "util/DateText.h"

namespace kodrun {

std::string FormatDate(DateDays days) {
    return DateText(days, DateTextForm::Packet);
}

bool ParseDate(std::string_view text, DateDays& days) {
    return ParseDateText(text, DateTextForm::Packet, days);
}

}  // namespace kodrun
