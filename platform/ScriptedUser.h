// The scripted user for tests: hands that click, type, choose and select, and
// a queue of reactions for the moments the program waits for the user (a
// modal dialog's loop, a message box, a file dialog, the folder picker, a
// popup menu). Anything the program shows that the script does not expect
// fails with platform::UnexpectedUi naming it.
#pragma once

#include "platform/Window.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class ScriptedUser {
public:
    // Takes over the input of the window system and the answers to whatever
    // asks the user; processes started meanwhile are recorded, not run.
    ScriptedUser();
    ~ScriptedUser();
    ScriptedUser(const ScriptedUser&) = delete;
    ScriptedUser& operator=(const ScriptedUser&) = delete;

    // ---- Reactions, used in the order they were queued.
    // When a loop waits: the innermost modal dialog (or, with none, a dialog
    // window of that caption) must carry the caption; the action gets it.
    void OnDialog(std::string caption, std::function<void(HWND dialog)> action);
    // When a loop waits: any action (at the main loop's level too).
    void Then(std::function<void()> action);
    // The next message box: answered with the button; when a text is given the
    // box must show exactly that text. What the test does meanwhile, while the
    // box is shown (before the answer), runs when given.
    void AnswerMessageBox(int button, std::optional<std::string> expectedText = std::nullopt,
                          std::optional<std::string> expectedCaption = std::nullopt,
                          std::function<void()> meanwhile = nullptr);
    // The next file dialog: the path chosen, or none to cancel.
    void AnswerFileDialog(std::optional<std::string> path);
    // The next folder picker: the folder chosen, or none to cancel.
    void AnswerFolderPicker(std::optional<std::string> folder);
    // The next popup menu: the command chosen, or none to dismiss it.
    void ChoosePopupItem(std::optional<UINT> command);
    // Descriptions of the reactions not used yet.
    std::vector<std::string> Pending() const;

    // ---- Hands. Outside the program's loops, what they post is handled at
    // once by the main loop's step.
    void ChooseMenu(HWND window, UINT command);
    void PressToolbarButton(HWND toolbar, int command);
    // The tooltip text shown while the mouse rests on a toolbar button.
    std::string HoverToolbarButton(HWND toolbar, int command);
    // A keystroke; character is what the key types (0: none).
    void PressKey(HWND window, int virtualKey, char character = 0, bool alt = false, bool control = false,
                  bool shift = false);
    void Click(HWND dialog, int id);
    void Type(HWND dialog, int id, const std::string& text);
    void SelectTreeItem(HWND tree, HTREEITEM item);
    void TickTreeItem(HWND tree, HTREEITEM item, bool ticked);
    void DoubleClickTree(HWND tree);
    void RightClick(HWND control);  // at a point inside the control
    void ClickListRow(HWND list, int row, bool addToSelection = false);
    void ClearListSelection(HWND list);  // a click on the list's empty part
    void DoubleClickListRow(HWND list, int row);  // row -1: the list's empty part
    // Ends the in-place editing of a list row's text: typed text, or none for Escape.
    void FinishListLabelEdit(HWND list, std::optional<std::string> text);
    void SelectTab(HWND tab, int index);
    void SelectComboItem(HWND combo, int index);
    void SelectListBoxItem(HWND list, int index);
    void ClickUpDown(HWND upDown, bool up);
    void CloseWindow(HWND window);  // the close box
    void ResizeClient(HWND window, int width, int height);
    void MoveCursor(HWND window, int x, int y);  // to a point in the window's client area

    // The item of a tree with this text (first found, depth first); none when absent.
    static HTREEITEM FindTreeItem(HWND tree, const std::string& text);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
