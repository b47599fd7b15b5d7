// The content pane of the test-guide window: page 0 holds the result view and the details
// pane; further pages (AddPage) hold one control each and carry a tab (a page item). Pages
// added start available; ShowPage takes a page off the tabs or puts it back. The selected
// page's controls are visible, the others' hidden. Only the operator's choice of a tab
// raises PageSelected: a page selected from code does not report itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <automation/event.h>
#include <automation/object.h>
#include <forms/Picture.h>
#include <forms/SystemColors.h>
#include <forms/UserControl.h>

#include "host/testguide/LateBound.h"

namespace forms {
class Form;
}

namespace host {
class ITestElement;
class IRunContext;
}  // namespace host

namespace host::testguide {

// The tab of a page.
class TgPaneItem : public virtual automation::Object {
  public:
    forms::Color MaskColor() const { return maskColor_; }
    void MaskColor(forms::Color value) { maskColor_ = value; }
    forms::Color BackColor() const { return backColor_; }
    void BackColor(forms::Color value) { backColor_ = value; }
    const forms::PicturePtr& Picture() const { return picture_; }
    void Picture(forms::PicturePtr value) { picture_ = std::move(value); }
    const forms::PicturePtr& SelectedPicture() const { return selectedPicture_; }
    void SelectedPicture(forms::PicturePtr value) { selectedPicture_ = std::move(value); }
    const std::string& Caption() const { return caption_; }
    void Caption(std::string value) { caption_ = std::move(value); }

  private:
    forms::Color maskColor_ = 0;
    forms::Color backColor_ = forms::sysButtonFace;
    forms::PicturePtr picture_;
    forms::PicturePtr selectedPicture_;
    std::string caption_;
};

// The height of the row of tabs along the pane's top, in twips; pages 1 ... lie below it.
inline constexpr double kTabRowHeight = 360;

// Dispatch identifier of SelectPage.
inline constexpr std::int32_t kDispSelectPage = 0x6003000d;

class XTgContentPane : public forms::UserControl, public LateBound {
  public:
    XTgContentPane();

    void SetTestElement(const std::shared_ptr<host::ITestElement>& element,
                        const std::shared_ptr<host::IRunContext>& runContext);
    const std::shared_ptr<host::ITestElement>& TestElement() const { return element_; }
    // The controls of page 0.
    const std::shared_ptr<forms::VisualControl>& ResultControl() const { return result_; }
    void ResultControl(std::shared_ptr<forms::VisualControl> control);
    const std::shared_ptr<forms::VisualControl>& DetailsControl() const { return details_; }
    void DetailsControl(std::shared_ptr<forms::VisualControl> control);
    // Adds a page, available and not selected; returns its number (1, 2 ...). An item or a
    // control that is Nothing raises 91.
    std::int16_t AddPage(const std::shared_ptr<TgPaneItem>& item,
                         const std::shared_ptr<forms::VisualControl>& control);
    // Makes a page available (a tab) or takes it away; taking the selected page away selects
    // page 0. Page 0 is always there (5); a number that names no page raises 9.
    void ShowPage(std::int32_t page, bool available);
    // Makes an available page the current one (9 no such page, 5 a page taken away).
    void SelectPage(std::int32_t page);
    // The pane takes the page controls of the window into its area: pages 1 ... fill it
    // below the tabs, the result view and the details pane keep their places. It follows
    // the pane's size until Detach. Attaching to a second window raises 5.
    void Attach(forms::Form& window);
    // Gives the page controls back to the window; nothing when it is not the attached one.
    void Detach(forms::Form& window);
    // Forgets every page, the controls of page 0 and the element.
    void Clear();

    std::int32_t SelectedPage() const { return selected_; }
    std::int32_t PageCount() const { return static_cast<std::int32_t>(pages_.size()); }
    bool PageAvailable(std::int32_t page) const;
    const std::shared_ptr<TgPaneItem>& PageItem(std::int32_t page) const;
    bool isAttached() const { return window_ != nullptr; }

    // The operator clicks the tab of a page (only an available one reacts).
    void choosePage(std::int32_t page);
    // The operator presses a mouse button on the pane.
    void pressMouse(std::int16_t button, std::int16_t shift, float x, float y);

    // The operator chose a page: its number.
    automation::Event<std::int32_t> PageSelected;
    automation::Event<std::int16_t, std::int16_t, float, float> MouseDown;

  protected:
    bool dispatch(std::int32_t dispid, const std::vector<automation::Variant>& arguments,
                  automation::Variant& result) override;

  private:
    struct Page {
        std::shared_ptr<TgPaneItem> item;
        std::shared_ptr<forms::VisualControl> control;
        bool available = true;
    };
    // The index in pages_ of a page number; 9 for no such page, 5 for page 0.
    std::size_t pageIndex(std::int32_t number) const;
    void select(std::int32_t page);
    void arrange();

    std::vector<Page> pages_;  // page 1 at index 0
    std::shared_ptr<forms::VisualControl> result_;
    std::shared_ptr<forms::VisualControl> details_;
    std::shared_ptr<host::ITestElement> element_;
    std::shared_ptr<host::IRunContext> runContext_;
    forms::Form* window_ = nullptr;
    std::int32_t selected_ = 0;
};

}  // namespace host::testguide
