#include "platform/NotepadWindow.h"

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

wxString Shown(const std::u32string& text) { return wxString(std::wstring(text.begin(), text.end())); }
std::u32string Typed(const wxString& text) {
    const std::wstring wide = text.ToStdWstring();
    return std::u32string(wide.begin(), wide.end());
}

class NotepadFrame : public wxFrame {
public:
    NotepadFrame(const fs::path& file, NotepadText text)
        : wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(file.filename().string()), wxDefaultPosition, wxSize(720, 560)),
          file_(file),
          text_(std::move(text)) {
        auto* panel = new wxPanel(this);
        edit_ = new wxTextCtrl(panel, wxID_ANY, Shown(text_.Text), wxDefaultPosition, wxDefaultSize,
                               wxTE_MULTILINE | wxHSCROLL | wxTE_NOHIDESEL);
        edit_->SetFont(wxFont(wxFontInfo(10).Family(wxFONTFAMILY_TELETYPE)));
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
        Bind(wxEVT_MENU, [this](wxCommandEvent&) { Save(); }, wxID_SAVE);
        Bind(wxEVT_MENU, [this](wxCommandEvent&) { Close(); }, wxID_CLOSE);
        wxAcceleratorEntry keys[] = {{wxACCEL_CTRL, 'S', wxID_SAVE}, {wxACCEL_CTRL, 'W', wxID_CLOSE}};
        SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(std::size(keys)), keys));
        Bind(wxEVT_CLOSE_WINDOW, &NotepadFrame::OnClose, this);
        edit_->SetFocus();
    }

private:
    // Saves the text in the file's form; false, after saying why, when it cannot.
    bool Save() {
        NotepadText typed = text_;
        typed.Text = Typed(edit_->GetValue());
        if (std::optional<std::string> failed = SaveNotepadFile(file_.string(), typed)) {
            wxMessageBox(wxString::FromUTF8(file_.string()) + " is not saved.\n" + wxString::FromUTF8(*failed),
                         "Notepad", wxOK | wxICON_ERROR, this);
            return false;
        }
        text_ = std::move(typed);
        edit_->SetModified(false);
        return true;
    }

    void OnClose(wxCloseEvent& e) {
        if (e.CanVeto() && edit_->IsModified()) {
            const int answer = wxMessageBox("Save the changes to " + GetTitle() + "?", "Notepad",
                                            wxYES_NO | wxCANCEL | wxICON_QUESTION, this);
            if (answer == wxCANCEL || (answer == wxYES && !Save())) {
                e.Veto();
                return;
            }
        }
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
        auto* frame = new NotepadFrame(file_, std::move(text_));
        frame->Show();
        return true;
    }

private:
    fs::path file_;
    NotepadText text_;
};

}  // namespace

int RunNotepadWindow(const std::string& path) {
    const fs::path file = path;
    NotepadText text;
    if (std::optional<std::string> refused = ReadNotepadFile(path, text)) {
        std::fprintf(stderr, "tidra_notepad: %s is not opened. %s\n", path.c_str(), refused->c_str());
        return 1;
    }
    static int argc = 1;
    static char name[] = "tidra_notepad";
    static char* argv[] = {name, nullptr};
    wxApp::SetInstance(new NotepadApp(file, std::move(text)));
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "tidra_notepad: no display to open %s on.\n", path.c_str());
        return 1;
    }
    int code = 1;
    if (wxTheApp && wxTheApp->CallOnInit()) code = wxTheApp->OnRun() == 0 ? 0 : 1;
    if (wxTheApp) wxTheApp->OnExit();
    wxEntryCleanup();
    return code;
}

#else

int RunNotepadWindow(const std::string& path) {
    std::fprintf(stderr, "tidra_notepad: built without a window of its own, it cannot open %s.\n", path.c_str());
    return 1;
}

#endif

}  // namespace platform
