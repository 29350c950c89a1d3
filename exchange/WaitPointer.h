#pragma once
// The hour-glass pointer of an exchange run: switched on and off as the run goes, and always
// back to the normal pointer when the run ends, also when an error ends it.
#include "exchange/UserSeam.h"

namespace kodrun {

class WaitPointer {
  public:
    WaitPointer() = default;
    ~WaitPointer() { set(false); }
    WaitPointer(const WaitPointer&) = delete;
    WaitPointer& operator=(const WaitPointer&) = delete;

    void set(bool on) {
        if (on != on_) {
            on_ = on;
            User().setWaitCursor(on);
        }
    }

  private:
    bool on_ = false;
};

}  // namespace kodrun
