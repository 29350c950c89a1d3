#pragma once
// Removes the marker files of the program file names a test used, when the test ends, so
// that test runs leave no files behind in the runtime folder (or /tmp).
#include <unistd.h>

#include <string>
#include <vector>

#include "desktop/InstanceMarker.h"

namespace kodrun {

class MarkerCleanup {
  public:
    MarkerCleanup() = default;
    MarkerCleanup(const MarkerCleanup&) = delete;
    MarkerCleanup& operator=(const MarkerCleanup&) = delete;
    ~MarkerCleanup() {
        for (const std::string& name : names_) {
            ::unlink(InstanceMarkerPath(name).c_str());
        }
    }
    // Returns the name, for use in place.
    const std::string& add(const std::string& programFileName) {
        names_.push_back(programFileName);
        return names_.back();
    }

  private:
    std::vector<std::string> names_;
};

}  // namespace kodrun
