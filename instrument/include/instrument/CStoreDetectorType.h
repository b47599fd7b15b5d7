// Holds one detector record; the connect window keeps one with each list entry. Creatable by
// identifier, with no public member.
#pragma once

#include <automation/object.h>

#include "instrument/Records.h"

namespace instrument {

class CStoreDetectorType : public automation::Object {
  public:
    // The record's entry list is not kept: its pointer is nulled (the caller owns the list).
    void StoreDetectorInfo(const DetectorInfo& record) {
        mDetectorInfo = record;
        mDetectorInfo.Calibration.Entries = nullptr;
    }
    DetectorInfo FetchDetectorInfo() const { return mDetectorInfo; }

  private:
    DetectorInfo mDetectorInfo{};
};

}  // namespace instrument
