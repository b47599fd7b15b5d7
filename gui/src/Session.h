// The renderer's session: a QApplication driven by the forms loop (never by its own exec),
// one window per loaded form, the person operator and the Qt font metric. Created by
// identifier ("OvantGui.Session"); while it lives, the forms loop serves Qt's events and views
// catch up with the models after every pump that did work.
#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <forms/Renderer.h>

class QApplication;
class QImage;
class QWidget;

namespace forms {
class Control;
class Form;
}  // namespace forms

namespace gui {

// Saves image as a PNG at file through the one writer (platform/atomic_file.h): encoded in
// memory and written whole under its rules. Empty when saved, else why not.
std::string savePicture(const QImage& image, const std::filesystem::path& file);

// Makes the pictures' folder by the one maker of the system's folders (platform/own_folder.h):
// only its last folder, never one in the installation; variable is the setting that named it
// (empty: the command line). Raises PlatformError naming why it cannot be had.
void makePicturesFolder(const std::filesystem::path& folder, const std::string& variable);

class DestroyWatch;
class DisplayWatch;
class FormWindow;
class LockWaitNotice;
class ModalKeys;
class PersonOperator;
class View;
class QtEvents;

class Session final : public forms::Renderer {
  public:
    // Raises 5 with a clear text when no window system can be reached: none named, or a
    // display Qt's platform would connect to that does not answer (checked before Qt, which
    // ends the process when its platform cannot start).
    Session();
    ~Session() override;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    std::shared_ptr<forms::Operator> person() override;
    void setShotsFolder(const std::string& folder, const std::string& variable) override;
    // True once the X connection broke: the windows are gone, the loop runs without Qt and
    // the views no longer follow their models.
    bool displayLost() const override;
    std::string unseenPlatform() const override;
    std::string networkedPlatform() const override;
    int picturesNotSaved() const override { return picturesNotSaved_; }

    // The session of the process, when one lives.
    static Session* current();

    // Brings every window in line with its form: windows for newly loaded forms, none for
    // unloaded ones, each view compared with its model.
    void synchronize();
    // The same when a form was loaded, unloaded, shown or hidden since the last look.
    void synchronizeWindowsIfShownChanged();
    // The window of a form (nullptr: none yet).
    FormWindow* windowOf(const forms::Form& form) const;
    // The view of a control, in the window of its own form (nullptr: none yet).
    View* viewOf(const forms::Control& control) const;
    // Gives the keyboard to the top window that shows, when the active one went: the window
    // system need not do it (no window manager, or none that does).
    void activateTopWindow();
    // The window loaded last that still shows (nullptr: none).
    QWidget* topWindow() const;
    // A window that another program destroyed is taken as closed by its close box; one that
    // stays open gets a new window.
    void windowDestroyed(QWidget& widget);
    // Where controls placed in holder go when holder belongs to another form than theirs (a
    // page docked by handle): that form's window or holder's view there; nullptr while it has
    // none.
    QWidget* dockingParent(const forms::Control& holder) const;

    // Runs what a person's input asks of the models. A run-time error raised there is
    // reported (traced and counted), never thrown through Qt; anything else is kept and
    // rethrown to the code running the forms loop once Qt has returned.
    void guarded(const std::function<void()>& action);
    int reportedErrors() const { return reportedErrors_; }
    void rethrowPending();
    // Whether anything reached a model since the last call.
    bool takeActed() { return std::exchange(acted_, false); }

    // The notice that tells a lock wait of the UI thread (LockWaitNotice): the wait's text,
    // empty once it ended. Called by the wait itself; a stage may call it to show one.
    void tellLockWait(const std::string& told);
    QWidget* lockWaitNotice() const;

    // Saves a picture of widget as "<nn>-<name>.png" in the shots folder, when one is set
    // (savePicture); a picture that cannot be saved is told on the standard error.
    void shoot(QWidget& widget, const std::string& name);
    bool shooting() const { return !shotsFolder_.empty(); }

  private:
    // Runs action with its errors reported as guarded() does, without counting it as input.
    void reported(const std::function<void()>& action);
    // Where the program put the pointer since the last look, on a display that has one: the
    // form that shows there and the point within its client area (none: not moved, no such
    // form, or no pointer to move). Read against the forms' places as they were when it was
    // put, before their windows follow them.
    struct PutPointer {
        std::shared_ptr<forms::Form> form;
        int x = 0;
        int y = 0;
    };
    std::optional<PutPointer> pointerPut();

    std::unique_ptr<QApplication> ownedApp_;
    std::unique_ptr<DisplayWatch> display_;
    std::unique_ptr<DestroyWatch> destroyed_;
    std::shared_ptr<QtEvents> events_;
    std::shared_ptr<PersonOperator> person_;
    std::unique_ptr<LockWaitNotice> lockWait_;
    std::unique_ptr<ModalKeys> modalKeys_;
    std::vector<std::pair<std::weak_ptr<forms::Form>, std::unique_ptr<FormWindow>>> windows_;
    std::exception_ptr pending_;
    int reportedErrors_ = 0;
    std::string shotsFolder_;
    int shotNumber_ = 0;
    int picturesNotSaved_ = 0;
    bool synchronizing_ = false;
    bool acted_ = false;
    std::uint64_t cursorMovesSeen_ = 0;
    bool pointerOnScreen_ = false;
    std::vector<std::pair<const forms::Form*, bool>> lastShown_;
};

}  // namespace gui
