// A tab strip: Tabs by index or key; choosing a tab (SelectedItem from code, or the
// operator's click) raises BeforeClick, which may cancel, then Click. Choosing the tab that
// is selected raises nothing.
#pragma once

#include <algorithm>
#include <optional>
#include <string>

#include "forms/Captioned.h"
#include "forms/CollectionItems.h"
#include "forms/Control.h"
#include "forms/InputEvents.h"

namespace forms {

class Tab : public CollectionItem, public Captioned {
  public:
    const automation::Variant& Image() const { return image_; }
    void Image(automation::Variant value) { image_ = std::move(value); }
    const std::string& ToolTipText() const { return toolTipText_; }
    void ToolTipText(std::string value) { toolTipText_ = std::move(value); }
    bool Selected() const;

  private:
    friend class Tabs;
    friend class TabStrip;
    automation::Variant image_;
    std::string toolTipText_;
    const class TabStrip* strip_ = nullptr;
};

class Tabs : public CollectionItems<Tab> {
  public:
    explicit Tabs(TabStrip& strip) : strip_(strip) {}
    Tab& Add(std::optional<std::int32_t> index = {}, const std::string& key = {},
             const std::string& caption = {}, const automation::Variant& image = {});
    void Remove(const automation::Variant& indexOrKey);
    void Clear();

  private:
    TabStrip& strip_;
};

class TabStrip : public VisualControl, public KeyboardInput, public MouseInput {
  public:
    TabStrip() : VisualControl("TabStrip", 3600, 2400), tabs_(*this) {}

    forms::Tabs& Tabs() { return tabs_; }
    const forms::Tabs& Tabs() const { return tabs_; }
    // The selected tab (nullptr when there are none).
    Tab* SelectedItem() const;
    void SelectedItem(Tab& tab);
    // The area below the tabs, where the pages' controls go.
    double ClientLeft() const { return Left() + 30; }
    double ClientTop() const { return Top() + 360; }
    double ClientWidth() const { return std::max(0.0, Width() - 60); }
    double ClientHeight() const { return std::max(0.0, Height() - 390); }

    bool canTakeFocus() const override { return true; }
    // The operator clicks a tab.
    void clickTab(const automation::Variant& indexOrKey);

    automation::Event<std::int16_t&> BeforeClick;  // Cancel

  private:
    friend class forms::Tabs;
    bool clickRaisesClick(float, float) const override { return false; }
    std::weak_ptr<Tab> selected_;
    forms::Tabs tabs_;
};

}  // namespace forms
