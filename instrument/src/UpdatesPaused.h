// The pause of the protocol library's update thread, lifted on every path.
#pragma once

#include "instrument/NRdllFunctions.h"

namespace instrument {

class UpdatesPaused {
  public:
    UpdatesPaused() { NR(NRPauseUpdateThread); }
    ~UpdatesPaused() { resume(); }
    UpdatesPaused(const UpdatesPaused&) = delete;
    UpdatesPaused& operator=(const UpdatesPaused&) = delete;
    void resume() {
        if (paused_) {
            paused_ = false;
            NR(NRResumeUpdateThread);
        }
    }

  private:
    bool paused_ = true;
};

}  // namespace instrument
