/*
 * Shows one text file in a wxWidgets window for editing and saving, and returns a process exit
 * code when the window is gone. RunNotepadWindow reads the file before the toolkit starts, so a
 * file that is refused never gets an editing window; its text then moves through NotepadApp into
 * NotepadFrame. RefuseNotepad prints its message and, where a display is set, starts the toolkit
 * just for a box. Built without TIDRA_NOTEPAD_WINDOW, both functions only print and return their
 * code.
 */
#include "platform/NotepadWindow.h"

#include "platform/Notepad.h"
#include "platform/NotepadText.h"

#include <cstdio>
#include <filesystem>
#include <iterator>

#ifdef TIDRA_NOTEPAD_WINDOW
#include <wx/wx.h>
#endif

namespace platform {

#ifdef TIDRA_NOTEPAD_WINDOW
namespace {

namespace fs = std::filesystem;

// Copies each character to one wchar_t, which is 32 bits wide on Linux, so U+1F600 stays a single
// element. Typed goes back the same way.
wxString Shown(const std::u32string& text) { return wxString(std::wstring(text.begin(), text.end())); }
std::u32string Typed(const wxString& text) {
    const std::wstring wide = text.ToStdWstring();
    return std::u32string(wide.begin(), wide.end());
}

// Holds the text twice: edit_ has what the user sees and types, text_ the state last read or
// saved, with its encoding, line ends and disk bytes. Only a successful Save brings text_ up to
// date.
class NotepadFrame : public wxFrame {
public:
    NotepadFrame(const fs::path& file, NotepadText text)
        : wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(file.filename().string()), wxDefaultPosition, wxSize(720, 560)),
          file_(file),
          text_(std::move(text)) {
        // The controls belong to their parent windows and the sizers to the panel, so nothing here
        // is deleted by hand.
        auto* panel = new wxPanel(this);
        edit_ = new wxTextCtrl(panel, wxID_ANY, Shown(text_.Text), wxDefaultPosition, wxDefaultSize,
                               wxTE_MULTILINE | wxHSCROLL | wxTE_NOHIDESEL);
        edit_->SetFont(wxFont(wxFontInfo(10).Family(wxFONTFAMILY_TELETYPE)));
        // The modified flag decides whether OnClose asks, so it starts out cleared for the text
        // just loaded.
        edit_->SetModified(false);
        auto* save = new wxButton(panel, wxID_SAVE, "&Save");
        auto* close = new wxButton(panel, wxID_CLOSE, "&Close");
        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        buttons->AddStretchSpacer();
        buttons->Add(save, 0, wxRIGHT, 6);
        buttons->Add(close);
        auto* column = new wxBoxSizer(wxVERTICAL);
        column->Add(edit_, 1, wxEXPAND | wxALL, 6);
        column->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);
        panel->SetSizer(column);
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Save(); }, wxID_SAVE);
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); }, wxID_CLOSE);
        // The accelerator keys below arrive as menu events even though the window has no menu, so
        // each id is bound for both kinds of event.
        Bind(wxEVT_MENU, [this](wxCommandEvent&) { Save(); }, wxID_SAVE);
        Bind(wxEVT_MENU, [this](wxCommandEvent&) { Close(); }, wxID_CLOSE);
        wxAcceleratorEntry keys[] = {{wxACCEL_CTRL, 'S', wxID_SAVE}, {wxACCEL_CTRL, 'W', wxID_CLOSE}};
        SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(std::size(keys)), keys));
        // Close() raises this event as well, so the button, Ctrl+W and the window manager's close
        // all pass the question in OnClose.
        Bind(wxEVT_CLOSE_WINDOW, &NotepadFrame::OnClose, this);
        edit_->SetFocus();
    }

private:
    // A question about the save, answered with its first button (yes) or Cancel.
    bool Ask(const std::string& text, const wxString& yes, bool cancelFirst) {
        // With cancelFirst the Enter key cancels, which keeps a hasty key press from replacing a
        // file.
        wxMessageDialog question(this, wxString::FromUTF8(text), "Notepad",
                                 wxOK | wxCANCEL | wxICON_QUESTION | (cancelFirst ? wxCANCEL_DEFAULT : 0));
        question.SetOKCancelLabels(yes, "&Cancel");
        return question.ShowModal() == wxID_OK;
    }

    // Saves the text in the file's form; false when it is not saved: the
    // user cancelled a question, or the save failed (said in a box).
    // Asked first: a character that the file's Windows-1252 lacks (save in
    // UTF-8 instead), a file that another program or window changed or
    // removed since it was read (overwrite it, or make it again).
    bool Save() {
        // Works on a copy, so a cancelled or failed save leaves text_ with its old encoding and
        // its old bytes for the next comparison.
        NotepadText typed = text_;
        typed.Text = Typed(edit_->GetValue());
        const std::string path = file_.string();
        bool overwrite = false;
        // Each turn settles one obstacle and tries again. If a Windows-1252 file has gained a
        // character it lacks and was also changed on disk, the first try asks about UTF-8, the
        // second about overwriting, and the third writes.
        for (;;) {
            const NotepadSaveResult saved = SaveNotepadFile(path, typed, overwrite);
            // The question before another try, after why the file is not saved yet.
            const auto ask = [&](const std::string& question, const wxString& yes, bool cancelFirst) {
                return Ask(path + " is not saved yet.\n" + saved.Reason + "\n\n" + question, yes, cancelFirst);
            };
            switch (saved.Outcome) {
            case NotepadSaveResult::Saved:
                // typed.OnDisk now holds the bytes just written, so the next save compares the
                // file with those.
                text_ = std::move(typed);
                edit_->SetModified(false);
                return true;
            case NotepadSaveResult::BeyondEncoding:
                if (!ask("Save the file in UTF-8 instead?", "Save in &UTF-8", false)) return false;
                typed.Encoding = NotepadEncoding::Utf8;
                typed.ByteOrderMark = false;
                break;
            case NotepadSaveResult::Changed:
                if (!ask("Overwrite it with the text of this window?", "&Overwrite", true)) return false;
                // Holds for the remaining tries of this save only; the next call of Save compares
                // with the disk again.
                overwrite = true;
                break;
            case NotepadSaveResult::Removed:
                if (!ask("Make it again with the text of this window?", "&Make it again", true)) return false;
                overwrite = true;
                break;
            case NotepadSaveResult::Failed:
                wxMessageBox(wxString::FromUTF8(path + " is not saved.\n" + saved.Reason), "Notepad",
                             wxOK | wxICON_ERROR, this);
                return false;
            }
        }
    }

    void OnClose(wxCloseEvent& e) {
        // When the close cannot be vetoed the window has to go, so no question is asked and
        // unsaved typing is dropped.
        if (e.CanVeto() && edit_->IsModified()) {
            const int answer = wxMessageBox("Save the changes to " + GetTitle() + "?", "Notepad",
                                            wxYES_NO | wxCANCEL | wxICON_QUESTION, this);
            // A yes whose save did not succeed keeps the window open, because the typed text
            // exists nowhere else. A no goes straight on to Destroy.
            if (answer == wxCANCEL || (answer == wxYES && !Save())) {
                e.Veto();
                return;
            }
        }
        // This handler takes the place of the default one, so it must destroy the frame itself.
        // The main loop ends once the last top-level window is gone.
        Destroy();
    }

    fs::path file_;
    NotepadText text_;
    wxTextCtrl* edit_ = nullptr;
};

class NotepadApp : public wxApp {
public:
    NotepadApp(fs::path file, NotepadText text) : file_(std::move(file)), text_(std::move(text)) {}
    bool OnInit() override {
        // The text is moved on, so text_ of the application is spent after this one call.
        auto* frame = new NotepadFrame(file_, std::move(text_));
        frame->Show();
        return true;
    }

private:
    fs::path file_;
    NotepadText text_;
};

// The toolkit up for the process's windows and boxes; false when there is
// no display for it.
bool StartToolkit(wxApp* app) {
    // Static, because the toolkit may use the argument count and words long after this function
    // has returned.
    static int argc = 1;
    static char name[] = "tidra_notepad";
    static char* argv[] = {name, nullptr};
    // Must come before wxEntryStart, which looks for an application object already in place.
    // wxEntryCleanup deletes it at the end.
    wxApp::SetInstance(app);
    return wxEntryStart(argc, argv);
}

}  // namespace

int RefuseNotepad(const std::string& text, int code) {
    std::fprintf(stderr, "tidra_notepad: %s\n", text.c_str());
    std::fflush(stderr);
    // Started by the program, no one reads the standard error: the box says it.
    if (!OwnNotepadWindow(ProcessEnvironment())) return code;
    if (!StartToolkit(new wxApp)) return code;
    // The box runs its own modal loop, so OnRun is not needed here.
    if (wxTheApp && wxTheApp->CallOnInit()) wxMessageBox(wxString::FromUTF8(text), "Notepad", wxOK | wxICON_ERROR);
    if (wxTheApp) wxTheApp->OnExit();
    wxEntryCleanup();
    return code;
}

int RunNotepadWindow(const std::string& path) {
    const fs::path file = path;
    NotepadText text;
    if (std::optional<std::string> refused = ReadNotepadFile(path, text))
        return RefuseNotepad(path + " is not opened.\n" + *refused, 1);
    if (!StartToolkit(new NotepadApp(file, std::move(text)))) {
        std::fprintf(stderr, "tidra_notepad: no display to open %s on.\n", path.c_str());
        return 1;
    }
    // Stays 1 when the application does not initialise; only a main loop that ends with 0 makes it
    // 0.
    int code = 1;
    if (wxTheApp && wxTheApp->CallOnInit()) code = wxTheApp->OnRun() == 0 ? 0 : 1;
    if (wxTheApp) wxTheApp->OnExit();
    wxEntryCleanup();
    return code;
}

#else

int RefuseNotepad(const std::string& text, int code) {
    std::fprintf(stderr, "tidra_notepad: %s\n", text.c_str());
    return code;
}

int RunNotepadWindow(const std::string& path) {
    std::fprintf(stderr, "tidra_notepad: built without a window of its own, it cannot open %s.\n", path.c_str());
    return 1;
}

#endif

}  // namespace platform
