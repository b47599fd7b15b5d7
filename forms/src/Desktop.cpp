#include "forms/Desktop.h"

#include <utility>

namespace forms {
namespace {

// The desktop of a process without a window system: the texts live as long as it does.
class OwnDesktop final : public Desktop {
  public:
    std::string text(Board board) override {
        return board == Board::clipboard ? clipboard_ : selection_;
    }
    void setText(Board board, const std::string& text) override {
        (board == Board::clipboard ? clipboard_ : selection_) = text;
    }

  private:
    std::string clipboard_;
    std::string selection_;
};

std::shared_ptr<Desktop>& installed() {
    static std::shared_ptr<Desktop> desktop = std::make_shared<OwnDesktop>();
    return desktop;
}

std::uint64_t bells = 0;

}  // namespace

Desktop& desktop() {
    return *installed();
}

void setDesktop(std::shared_ptr<Desktop> desktop) {
    installed() = desktop ? std::move(desktop) : std::make_shared<OwnDesktop>();
}

void ringBell() {
    ++bells;
    desktop().bell();
}

std::uint64_t bellsRung() {
    return bells;
}

}  // namespace forms
