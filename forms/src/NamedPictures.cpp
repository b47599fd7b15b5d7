/*
 * Keeps one table of drawn pictures for the whole process, keyed by library and picture name
 * without regard to case. A NamedPictures object enters pictures for its library, and its
 * destructor takes out all entries under that library name. LoadResPicture looks a picture up and
 * builds a Picture from it. Every access to the entries holds the table's lock.
 */
#include "forms/NamedPictures.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <utility>

#include <automation/error.h>

namespace forms {
namespace {

constexpr std::int32_t kResourceNotFound = 326;

struct Drawn {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

std::string folded(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Libraries enter and leave their pictures as they load and unload, possibly off the UI
// thread (a library opened by a worker).
struct Table {
    std::mutex lock;
    std::map<std::pair<std::string, std::string>, Drawn> pictures;
};

Table& table() {
    static Table instance;
    return instance;
}

}  // namespace

std::string namedPictureSource(const std::string& library, const std::string& name) {
    return "res:" + library + "/" + name;
}

// The table is built on first use, and statics are destroyed in reverse order of completion.
NamedPictures::NamedPictures(std::string library) : library_(std::move(library)) {
    table();  // made first, so it outlives every library's entries
}

NamedPictures::~NamedPictures() {
    Table& t = table();
    const std::lock_guard guard(t.lock);
    const std::string library = folded(library_);
    std::erase_if(t.pictures, [&](const auto& entry) { return entry.first.first == library; });
}

void NamedPictures::add(const std::string& name, int widthPixels, int heightPixels,
                        const Drawing& draw) {
    Drawn drawn{widthPixels, heightPixels, {}};
    // Drawing happens before the lock is taken: the mutex is not recursive, so a drawing that
    // loads another named picture would otherwise block itself.
    if (draw) {
        drawn.pixels = draw(widthPixels, heightPixels);
    }
    // The pixel count always matches the size: missing pixels become 0, extra ones are dropped,
    // and a negative side counts as 0.
    drawn.pixels.resize(static_cast<std::size_t>(std::max(0, widthPixels)) *
                        static_cast<std::size_t>(std::max(0, heightPixels)));
    Table& t = table();
    const std::lock_guard guard(t.lock);
    // emplace leaves an existing entry untouched, so a duplicate name raises an error and the
    // first picture stays.
    if (!t.pictures.emplace(std::pair(folded(library_), folded(name)), std::move(drawn)).second) {
        automation::raise(automation::err::kDuplicateKey, "NamedPictures",
                          "The picture \"" + name + "\" is already entered");
    }
}

PicturePtr LoadResPicture(const std::string& library, const std::string& name) {
    Table& t = table();
    const std::lock_guard guard(t.lock);
    const auto found = t.pictures.find(std::pair(folded(library), folded(name)));
    if (found == t.pictures.end()) {
        automation::raise(kResourceNotFound, "LoadResPicture",
                          "Resource with identifier '" + name + "' not found");
    }
    return std::make_shared<Picture>(namedPictureSource(library, name), found->second.width,
                                     found->second.height, found->second.pixels);
}

}  // namespace forms
