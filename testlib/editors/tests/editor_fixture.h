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

}  // namespace testlib::testing
