// The dosimeter's ion chambers as its chamber file lists them, in the byte layout the
// ion-chamber windows and the protocol library share, and the parser of that file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "OvantNRDll.h"

namespace instrument {

#pragma pack(push, 1)
struct CalFactorRecord {
    std::int32_t CalConstantUnit;  // 1 R/C, 2 R/nC, 3 Gy/C, 4 Gy/nC
    float CalConstant;
    std::int16_t CalFactorID;
    std::uint8_t Name[15];  // NUL padded, at most 10 characters from the file
    std::uint8_t Marked;
    std::uint8_t Spare[2];
};

struct IonChamberRecord {
    std::uint8_t Marked;
    std::uint8_t Name[15];
    std::int16_t ChamberID;  // 0 marks an empty record
    std::uint8_t NoOfCalFactors;
    std::uint8_t Reserved1;
    std::int16_t DefaultCalFactorID;
    std::uint8_t Reserved2[2];
    CalFactorRecord CalFactors[10];
};
#pragma pack(pop)

static_assert(sizeof(CalFactorRecord) == 28);
static_assert(offsetof(CalFactorRecord, CalFactorID) == 8 && offsetof(CalFactorRecord, Name) == 10);
static_assert(offsetof(CalFactorRecord, Marked) == 25);
static_assert(sizeof(IonChamberRecord) == 304);
static_assert(offsetof(IonChamberRecord, ChamberID) == 16);
static_assert(offsetof(IonChamberRecord, NoOfCalFactors) == 18);
static_assert(offsetof(IonChamberRecord, CalFactors) == 24);

// The selection NRGetIonChamberCalFactor fills.
using IonChamberSelection = NRIonChamberCalFactor;
static_assert(sizeof(IonChamberSelection) == 34);

// The most chambers the dosimeter and its window hold.
inline constexpr std::size_t kMaxIonChambers = 10;

// A chamber file read: count 0 and no chambers when its count line is not one or two digits
// and a CR. Every chamber the file announces is parsed (the caller keeps the first ten);
// each NoOfCalFactors is at most 10.
struct ChamberFile {
    std::uint8_t count = 0;
    std::vector<IonChamberRecord> chambers;
};
ChamberFile parseChamberFile(std::span<const std::uint8_t> bytes);

// Position of the chamber with this ID, or of its calibration factor with this ID; -1 when
// there is none.
std::ptrdiff_t findChamber(std::span<const IonChamberRecord> chambers, std::int16_t id);
std::ptrdiff_t findCalFactor(const IonChamberRecord& chamber, std::int16_t id);

}  // namespace instrument
