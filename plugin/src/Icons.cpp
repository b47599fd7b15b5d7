// The plug-in's pictures: one per test code in two sizes and the plug-in's own in two, drawn
// here and entered under the library's name while it is loaded.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <automation/error.h>
#include <forms/NamedPictures.h>

#include "plugin/CHalvexPlugIn.h"

namespace plugin {
namespace {

constexpr const char* kLibrary = "OvantHalvex";

struct TestCode {
    std::int32_t testID;
    const char* code;
};

// Besides the picture's name, an entry's place in the table sets its mark, so inserting a row
// changes the drawings of those after it.
constexpr std::array<TestCode, 12> kTestCodes{{{100, "RRT"},
                                               {200, "RAT"},
                                               {300, "RLT"},
                                               {400, "RHT"},
                                               {500, "FAT"},
                                               {600, "FHT"},
                                               {700, "FET"},
                                               {900, "MAT"},
                                               {1000, "MHT"},
                                               {1100, "MBT"},
                                               {1200, "MRT"},
                                               {1300, "MQT"}}};

// A beam widening from the top centre over a field of the modality's colour, in a dark
// frame; the test's position in its group marks the beam's foot.
forms::NamedPictures::Drawing beam(std::uint32_t field, std::uint32_t ray, int mark) {
    // The drawing captures its values by copy, since it outlives the call of beam.
    return [=](int width, int height) {
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width * height), field);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                auto& pixel = pixels[static_cast<std::size_t>(y * width + x)];
                // Twice the distance from the centre keeps the arithmetic in whole numbers. At 16
                // by 16 the beam takes x where |2x - 15| <= y: columns 7 and 8 in row 1, and 2 to
                // 13 in row 12.
                const int fromCentre = 2 * x - (width - 1);
                if (x == 0 || y == 0 || x == width - 1 || y == height - 1) {
                    pixel = 0x00404040;
                } else if (fromCentre * height <= y * width && -fromCentre * height <= y * width &&
                           y < height - 3) {
                    pixel = ray;
                } else if (y >= height - 3 && x > 1 && x < width - 2 &&
                           (x / std::max(1, width / 8)) % 4 < mark) {
                    // The mark fills the two rows above the bottom frame, in blocks width / 8
                    // wide. At width 16, mark 1 paints columns 8 and 9, mark 4 paints 2 to 13
                    // without a gap, and mark 0 paints nothing.
                    pixel = 0x00FFFFFF;
                }
            }
        }
        return pixels;
    };
}

// Colours are 0x00BBGGRR, with red in the lowest byte.
std::uint32_t fieldColour(char modality) {
    switch (modality) {
        case 'R':
            return 0x00A05020;  // blue
        case 'F':
            return 0x00308030;  // green
        default:
            return 0x006040B0;  // rose
    }
}

struct Pictures {
    forms::NamedPictures entered{kLibrary};

    Pictures() {
        const auto halvex = beam(0x00303030, 0x0000D0FF, 0);
        entered.add("Halvex(16X16X256)", 16, 16, halvex);
        entered.add("Halvex(32X32X256)", 32, 32, halvex);
        for (std::size_t i = 0; i < kTestCodes.size(); ++i) {
            const std::string code = kTestCodes[i].code;
            // MQT gets a field of its own in place of the rose of the other M codes. The mark runs
            // from 1 to 4 by table index: RRT at 0 gets 1, FET at 6 gets 3.
            const auto drawing = beam(code == "MQT" ? 0x000070D0 : fieldColour(code[0]), 0x00F0F0F0,
                                      static_cast<int>(i % 4) + 1);
            entered.add("TE:" + code + "(16X16X256)", 16, 16, drawing);
            entered.add("TE:" + code + "(32X16X256)", 32, 16, drawing);
        }
    }
};

// Constructed while the library is being loaded, so the pictures are entered without any call from
// the plug-in class.
const Pictures pictures;

const char* testCode(std::int32_t testID) {
    for (const auto& entry : kTestCodes) {
        if (entry.testID == testID) {
            return entry.code;
        }
    }
    return nullptr;
}

}  // namespace

// Builds the same names as Pictures enters, so both must change together. Size 1 means 16 by 16
// for IDs 0 to 3 but 32 by 16 for a test: ID 500 with size 1 gives TE:FAT(32X16X256). An unknown
// ID or size gives an empty name.
std::string iconName(std::int32_t testID, std::int32_t size) {
    if (testID >= 0 && testID <= 3) {
        return size == 0 || size == 1 ? "Halvex(16X16X256)" : size == 2 ? "Halvex(32X32X256)" : "";
    }
    const char* code = testCode(testID);
    if (code == nullptr || (size != 0 && size != 1)) {
        return {};
    }
    return std::string("TE:") + code + (size == 0 ? "(16X16X256)" : "(32X16X256)");
}

// Null when there is no name for the request or the picture cannot be loaded.
automation::ObjectPtr CHalvexPlugIn::Icon(std::int32_t lTestID, std::int32_t eisSize,
                                          std::int32_t) {
    automation::ObjectPtr picture;
    automation::skipOnError([&] {
        const std::string name = iconName(lTestID, eisSize);
        if (!name.empty()) {
            picture = forms::LoadResPicture(kLibrary, name);
        }
    });
    return picture;
}

}  // namespace plugin
