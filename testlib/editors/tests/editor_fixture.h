// Editors on a shown form, created by identifier as a page adds them, with every event they
// raise by name noted in order ("Name arg arg").
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <automation/variant.h>
#include <forms/Form.h>
#include <forms/UserControl.h>

#include "../../../automation/tests/test_support.h"
#include "../../foundation/tests/testlib_fixture.h"

namespace testlib::testing {

template <typename Editor>
class EditorTest : public TestlibTest {
  protected:
    void create(const std::string& progId, const std::string& name, double width, double height) {
        form_ = std::make_shared<forms::Form>("frmPage");
        form_->Move(0, 0, width + 600, height + 900);
        auto control = form_->Controls().Add(progId, name);
        editor = std::dynamic_pointer_cast<Editor>(control);
        ASSERT_TRUE(editor) << progId;
        editor->ObjectEvent.connect([this](forms::EventInfo& info) {
            std::string line = info.Name;
            for (const auto& argument : info.Arguments) {
                line += " " + argument.toString();
            }
            events.push_back(line);
        });
        editor->Move(120, 120, width, height);
        editor->Visible(true);
        form_->Show();
    }
    // The events noted since the last call.
    std::vector<std::string> takeEvents() { return std::exchange(events, {}); }

    std::shared_ptr<forms::Form> form_;
    std::shared_ptr<Editor> editor;
    std::vector<std::string> events;
};

using Events = std::vector<std::string>;

// The same under the "." and the "," locale.
template <typename Editor>
class LocaleEditorTest : public EditorTest<Editor>,
                         public ::testing::WithParamInterface<automation::testing::Separator> {
  protected:
    bool comma() const { return GetParam() == automation::testing::Separator::Comma; }
    // The text with its "." written as the locale's decimal separator.
    std::string local(std::string text) const {
        for (char& c : text) {
            if (c == '.' && comma()) {
                c = ',';
            }
        }
        return text;
    }

  private:
    automation::ScopedLocale locale_{automation::testing::settingsFor(GetParam())};
};

}  // namespace testlib::testing
