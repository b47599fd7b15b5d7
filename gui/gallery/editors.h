// Pictures of the configuration editors for gui_system_gallery.
#pragma once

namespace gui {
class Session;
}

namespace gallery {

// Shows each editor on a form of its own in the states a person meets, one picture each.
void shootConfigurationEditors(gui::Session& session);

}  // namespace gallery
