#pragma once
// A violation of the wire protocol: a malformed frame or message, or one that does not fit
// the state of the exchange. The text names the fault.
#include "util/Error.h"

namespace kodrun::wire {

class WireError : public Error {
  public:
    using Error::Error;
};

}  // namespace kodrun::wire
