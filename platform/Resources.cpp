/*
 * Turns a textual resource script into menus, accelerator tables, strings, dialogs, bitmaps, icons
 * and version entries, and answers Win32-style resource calls from them. ParseResources runs a
 * one-token-lookahead parser over a lexer and gives a ResourceModule; RegisterResourceModule moves
 * it into one process-wide table and hands out its handle. The Load, Find and Get calls look the
 * module up in that table by handle or file name, and its entries by a normalised key that parser
 * and callers build alike. A module must therefore be registered before anything can be loaded
 * from it, and pointers into its data last until ResetResourceModules. The table has no lock of
 * its own.
 */
#include "platform/Resources.h"

#include "platform/Controls.h"
#include "platform/Window.h"
#include "platform/WindowInternal.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <memory>

namespace platform {
namespace {

// Turns backslashes into slashes, so that "bin\a.dll" and "bin/a.dll" compare equal. The result
// serves comparison; "." and ".." are not resolved.
std::string NativePathForCompare(std::string_view path) {
    std::string p(path);
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

// The cast to unsigned char is needed because toupper is undefined for negative values, which a
// plain char above 127 can have.
std::string Upper(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

// ---------------------------------------------------------------------------
// Tokens of the resource text.
struct Token {
    // End is the default type, so a token that nothing was read into already means the end of the
    // text.
    enum Kind { Word, Text, Open, Close, End } Type = End;
    std::string Value;
    int Line = 0;
};

// Cuts the text into braces, quoted texts and bare words, skipping white space and // comments. A
// word ends at white space, a brace, a quote or a //, so punctuation such as a comma or a bar
// stays part of the word.
class Lexer {
public:
    explicit Lexer(std::string_view text) : text_(text) {}

    Token Next() {
        SkipBlank();
        Token t;
        t.Line = line_;
        // Nothing is consumed here, so further calls at the end of the text give End again and the
        // parser may look ahead freely.
        if (pos_ >= text_.size()) return t;
        char c = text_[pos_];
        if (c == '{') {
            ++pos_;
            t.Type = Token::Open;
            return t;
        }
        if (c == '}') {
            ++pos_;
            t.Type = Token::Close;
            return t;
        }
        if (c == '"') {
            ++pos_;
            t.Type = Token::Text;
            while (true) {
                if (pos_ >= text_.size()) Fail("a text without its closing quote");
                char d = text_[pos_++];
                if (d == '"') break;
                // A quoted text may not run over a line end; a break inside it is written \n. This
                // also keeps line_ right, since newlines are counted in SkipBlank and nowhere
                // else.
                if (d == '\n') Fail("a text without its closing quote");
                if (d == '\\') {
                    if (pos_ >= text_.size()) Fail("an escape at the end");
                    char e = text_[pos_++];
                    switch (e) {
                        case 'n': t.Value += '\n'; break;
                        case 't': t.Value += '\t'; break;
                        case '\\': t.Value += '\\'; break;
                        case '"': t.Value += '"'; break;
                        case 'x': {
                            // Both digits must be there before stoi sees them, as it would
                            // otherwise accept a single digit or throw an error of its own type.
                            if (pos_ + 2 > text_.size() || !std::isxdigit(static_cast<unsigned char>(text_[pos_])) ||
                                !std::isxdigit(static_cast<unsigned char>(text_[pos_ + 1])))
                                Fail("an escape \\x without two hex digits");
                            // Exactly two digits are taken, unlike in C, where the escape runs on:
                            // \x41BC gives "A" followed by "BC".
                            t.Value += static_cast<char>(std::stoi(std::string(text_.substr(pos_, 2)), nullptr, 16));
                            pos_ += 2;
                            break;
                        }
                        default: Fail(std::string("an unknown escape \\") + e);
                    }
                } else {
                    t.Value += d;
                }
            }
            return t;
        }
        t.Type = Token::Word;
        while (pos_ < text_.size()) {
            char d = text_[pos_];
            if (std::isspace(static_cast<unsigned char>(d)) || d == '{' || d == '}' || d == '"') break;
            // A single slash stays in the word; two of them start a comment even without a space
            // before, so "10//width" is the word 10.
            if (d == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') break;
            t.Value += d;
            ++pos_;
        }
        return t;
    }

    // The line given is the one the lexer has reached. The parser holds one token ahead, so after
    // a word has been taken this is the line of the token that follows it.
    [[noreturn]] void Fail(const std::string& what) const {
        throw ResourceError("Resource text, line " + std::to_string(line_) + ": " + what);
    }

private:
    void SkipBlank() {
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++pos_;
            } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
                while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
            } else {
                break;
            }
        }
    }
    // A view, not a copy: the text must outlive the lexer and the parser that holds it.
    // ParseResources meets this by parsing within a single expression.
    std::string_view text_;
    std::size_t pos_ = 0;
    int line_ = 1;
};

// Recursive descent with one token of lookahead in tok_. Each body method starts at its first
// unread token and leaves tok_ just past what it took, closing brace included. An error throws
// ResourceError through Lexer::Fail, so no half-built module is returned.
class Parser {
public:
    explicit Parser(std::string_view text) : lex_(text) { Advance(); }

    // Reads resources until the end of the text, in any order and with kinds in any case. A menu,
    // table, dialog or bitmap whose name comes again replaces the earlier one of its kind, and a
    // later VERSION block replaces the whole earlier one.
    ResourceModule Parse() {
        ResourceModule m;
        while (tok_.Type != Token::End) {
            std::string kind = Upper(ExpectWord("a resource kind"));
            if (kind == "MENU") {
                // The name is taken in a statement of its own because, since C++17, the right side
                // of an assignment is evaluated first: m.Menus[Name()] = MenuBody() would try to
                // read the body before the name.
                std::string name = Name();
                m.Menus[name] = MenuBody();
            } else if (kind == "ACCELERATORS") {
                std::string name = Name();
                m.Accelerators[name] = AcceleratorBody();
            } else if (kind == "STRINGS") {
                // All STRINGS blocks fill the same map, so a module may have several; a number
                // used twice keeps the last text.
                StringBody(m.Strings);
            } else if (kind == "DIALOG") {
                DialogTemplate d = DialogBody();
                m.Dialogs[d.Name] = std::move(d);
            } else if (kind == "BITMAP") {
                std::string name = Name();
                m.Bitmaps[name] = BitmapBody();
            } else if (kind == "ICON") {
                m.Icons[Name()] = true;
            } else if (kind == "VERSION") {
                m.Version = VersionBody();
            } else {
                lex_.Fail("unknown resource kind \"" + kind + "\"");
            }
        }
        return m;
    }

private:
    void Advance() { tok_ = lex_.Next(); }
    bool IsWord(const char* w) const { return tok_.Type == Token::Word && Upper(tok_.Value) == w; }
    std::string ExpectWord(const char* what) {
        if (tok_.Type != Token::Word) lex_.Fail(std::string("expected ") + what);
        // The value is copied before Advance, which overwrites tok_. The other Expect methods that
        // return a value follow the same order.
        std::string v = tok_.Value;
        Advance();
        return v;
    }
    std::string ExpectText(const char* what) {
        if (tok_.Type != Token::Text) lex_.Fail(std::string("expected ") + what + " in quotes");
        std::string v = tok_.Value;
        Advance();
        return v;
    }
    // Base 0 lets the prefix choose the base: 0x1F is 31, 010 is octal 8 and 10 is ten. A minus
    // sign is accepted.
    int ExpectNumber(const char* what) {
        if (tok_.Type != Token::Word) lex_.Fail(std::string("expected ") + what);
        const std::string& v = tok_.Value;
        std::size_t used = 0;
        int n = 0;
        try {
            n = std::stoi(v, &used, 0);
        } catch (...) {
            // Text that is no number, or one too large for an int, makes stoi throw; used = 0 then
            // sends it to the same error as trailing characters do, as in "12px", where 2 of 4
            // characters are used.
            used = 0;
        }
        if (used != v.size() || v.empty()) lex_.Fail(std::string("expected ") + what + ", found \"" + v + "\"");
        Advance();
        return n;
    }
    void Expect(Token::Kind kind, const char* what) {
        if (tok_.Type != kind) lex_.Fail(std::string("expected ") + what);
        Advance();
    }
    // A resource name: a number gives "#n", a word or text its upper case.
    std::string Name() {
        // A quoted name stays a name even when it is all digits: "12" in quotes is stored as 12,
        // while a bare 12 is stored as #12.
        if (tok_.Type == Token::Text) {
            std::string v = Upper(tok_.Value);
            Advance();
            return v;
        }
        std::string v = ExpectWord("a resource name");
        // Going through the number drops leading zeros, so 007 and 7 both give #7, the form
        // ResourceKey builds for a numeric name.
        if (!v.empty() && std::all_of(v.begin(), v.end(), ::isdigit)) return "#" + std::to_string(std::stoi(v));
        return Upper(v);
    }

    // Reads one brace-enclosed level and calls itself for each POPUP, so nesting in the text
    // becomes nesting in Items. If the closing brace is missing, the loop meets the End token and
    // ExpectWord throws instead of looping on.
    std::vector<MenuTemplateItem> MenuBody() {
        Expect(Token::Open, "\"{\" after the menu's name");
        std::vector<MenuTemplateItem> items;
        while (tok_.Type != Token::Close) {
            std::string kind = Upper(ExpectWord("item, separator or popup"));
            MenuTemplateItem item;
            if (kind == "SEPARATOR") {
                item.Flags = MF_SEPARATOR;
            } else if (kind == "ITEM") {
                item.Text = ExpectText("the item's text");
                item.Id = static_cast<UINT>(ExpectNumber("the item's command"));
                MenuFlags(item);
            } else if (kind == "POPUP") {
                item.Text = ExpectText("the pop-up's text");
                MenuFlags(item);
                // MF_POPUP marks the entries that carry a submenu; BuildMenu goes by this flag,
                // not by whether Items is empty, so an empty pop-up is still a pop-up.
                item.Flags |= MF_POPUP;
                item.Items = MenuBody();
            } else {
                lex_.Fail("unknown menu entry \"" + kind + "\"");
            }
            items.push_back(std::move(item));
        }
        Advance();
        return items;
    }
    // Takes any number of state words in any order after an entry's text or command; the first
    // other token ends the list and is left for the caller.
    void MenuFlags(MenuTemplateItem& item) {
        while (IsWord("GRAYED") || IsWord("DISABLED") || IsWord("CHECKED")) {
            if (IsWord("GRAYED")) item.Flags |= MF_GRAYED;
            if (IsWord("DISABLED")) item.Flags |= MF_DISABLED;
            if (IsWord("CHECKED")) item.Flags |= MF_CHECKED;
            Advance();
        }
    }

    // Each entry is CHAR with a quoted character or VIRTKEY with a key name, then the command
    // number, then modifier words. The modifiers must follow the command, as they are looked for
    // there.
    std::vector<ACCEL> AcceleratorBody() {
        Expect(Token::Open, "\"{\" after the table's name");
        std::vector<ACCEL> table;
        while (tok_.Type != Token::Close) {
            std::string kind = Upper(ExpectWord("char or virtkey"));
            ACCEL a;
            if (kind == "CHAR") {
                std::string c = ExpectText("the character");
                if (c.size() != 1) lex_.Fail("an accelerator character must be one character");
                // The character keeps its case, so "a" and "A" are different entries. VIRTKEY
                // names are upper-cased, so there a and A are the same key.
                a.key = static_cast<unsigned char>(c[0]);
            } else if (kind == "VIRTKEY") {
                std::string key = Upper(ExpectWord("a key name"));
                a.fVirt = FVIRTKEY;
                // F5 gives VK_F1 + 5 - 1, four codes after F1. The length test lets a lone F fall
                // through to the branch for single letters and digits.
                if (key.size() >= 2 && key[0] == 'F' && std::all_of(key.begin() + 1, key.end(), ::isdigit))
                    a.key = static_cast<WORD>(VK_F1 + std::stoi(key.substr(1)) - 1);
                else if (key == "ESCAPE")
                    a.key = VK_ESCAPE;
                else if (key == "RETURN")
                    a.key = VK_RETURN;
                else if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0])))
                    a.key = static_cast<unsigned char>(key[0]);
                else
                    lex_.Fail("unknown key \"" + key + "\"");
            } else {
                lex_.Fail("unknown accelerator kind \"" + kind + "\"");
            }
            a.cmd = static_cast<WORD>(ExpectNumber("the command"));
            while (IsWord("ALT") || IsWord("CONTROL") || IsWord("SHIFT")) {
                if (IsWord("ALT")) a.fVirt |= FALT;
                if (IsWord("CONTROL")) a.fVirt |= FCONTROL;
                if (IsWord("SHIFT")) a.fVirt |= FSHIFT;
                Advance();
            }
            table.push_back(a);
        }
        Advance();
        return table;
    }

    void StringBody(std::map<int, std::string>& strings) {
        Expect(Token::Open, "\"{\" after strings");
        while (tok_.Type != Token::Close) {
            int id = ExpectNumber("a string number");
            strings[id] = ExpectText("the string");
        }
        Advance();
    }

    // Applies one word of style names joined by bars to base, from left to right; a name after ~
    // is cleared instead of set. With WS_TABSTOP in base, WS_BORDER|~WS_TABSTOP adds the border
    // and takes the tab stop away. The names must be joined without spaces, because a space ends
    // the word.
    DWORD Flags(DWORD base) {
        std::string words = ExpectWord("style names");
        DWORD value = base;
        std::size_t start = 0;
        // The <= lets a trailing bar be seen: for "WS_BORDER|" the last round has start equal to
        // the size, yields an empty name and is refused as an unknown style.
        while (start <= words.size()) {
            std::size_t bar = words.find('|', start);
            std::string name = words.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
            bool remove = !name.empty() && name[0] == '~';
            if (remove) name.erase(0, 1);
            DWORD flag = 0;
            if (!StyleFlag(name, flag)) lex_.Fail("unknown style \"" + name + "\"");
            if (remove)
                value &= ~flag;
            else
                value |= flag;
            if (bar == std::string::npos) break;
            start = bar + 1;
        }
        return value;
    }

    // Decides whether the next word is still a style of the current control or already the kind of
    // the next one. Control kinds contain no underscore, so an upper-case first letter together
    // with an underscore, or a leading ~, marks a style. A style in lower case is not recognised
    // and gets read as a control kind.
    bool AtFlags() const {
        if (tok_.Type != Token::Word || tok_.Value.empty()) return false;
        char c = tok_.Value[0];
        return c == '~' || (std::isupper(static_cast<unsigned char>(c)) && tok_.Value.find('_') != std::string::npos);
    }

    // Reads name, position and size, then options in any order up to the brace, then the controls.
    // At the end it also packs the dialog's header into Bytes, which LockResource hands out.
    DialogTemplate DialogBody() {
        DialogTemplate d;
        d.Name = Name();
        d.X = ExpectNumber("x");
        d.Y = ExpectNumber("y");
        d.Cx = ExpectNumber("width");
        d.Cy = ExpectNumber("height");
        d.Style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
        while (tok_.Type == Token::Word) {
            std::string opt = Upper(ExpectWord("a dialog option"));
            if (opt == "STYLE") {
                // Starting from 0 makes STYLE replace the defaults set above rather than add to
                // them. It also drops the DS_SETFONT of a FONT option placed before it, so FONT
                // belongs after STYLE.
                d.Style = Flags(0);
            } else if (opt == "EXSTYLE") {
                d.ExStyle = Flags(0);
            } else if (opt == "CAPTION") {
                d.Caption = ExpectText("the caption");
            } else if (opt == "FONT") {
                d.FontSize = ExpectNumber("the font size");
                d.FontName = ExpectText("the font name");
                d.Style |= DS_SETFONT;
            } else {
                lex_.Fail("unknown dialog option \"" + opt + "\"");
            }
        }
        Expect(Token::Open, "\"{\" before the dialog's controls");
        while (tok_.Type != Token::Close) d.Items.push_back(Control());
        Advance();
        // Writes the low byte first, whatever the machine's own order. Negative values wrap to
        // two's complement: -5 becomes 0xFFFB, stored as FB FF, and reads back as -5 through a
        // signed 16-bit field.
        auto put16 = [&](int v) {
            auto u = static_cast<std::uint16_t>(v);
            d.Bytes.push_back(static_cast<unsigned char>(u & 0xFF));
            d.Bytes.push_back(static_cast<unsigned char>(u >> 8));
        };
        auto put32 = [&](DWORD v) {
            for (int i = 0; i < 4; ++i) d.Bytes.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xFF));
        };
        // The order and widths are those of the Win32 DLGTEMPLATE header: two 32-bit styles, then
        // item count, x, y, cx and cy in 16 bits each, 4 + 4 + 5 * 2 = 18 bytes. The controls
        // themselves are not packed. SizeofResource returns this 18 as a constant, so the two must
        // change together.
        put32(d.Style);
        put32(d.ExStyle);
        put16(static_cast<int>(d.Items.size()));
        put16(d.X);
        put16(d.Y);
        put16(d.Cx);
        put16(d.Cy);
        return d;
    }

    // Reads one control: kind, class for CONTROL, optional text, number, four measures, then
    // styles. The kind supplies the class and the base styles, which the style words then add to
    // or clear with ~.
    DialogItemTemplate Control() {
        std::string kind = Upper(ExpectWord("a control kind"));
        DialogItemTemplate c;
        DWORD base = WS_CHILD | WS_VISIBLE;
        if (kind == "CONTROL") {
            // CONTROL names its class itself and gets just WS_CHILD and WS_VISIBLE; anything more,
            // such as a tab stop, must be written out.
            c.ClassName = tok_.Type == Token::Text ? ExpectText("the class") : ExpectWord("the class");
        } else if (kind == "DEFPUSHBUTTON") {
            c.ClassName = WC_BUTTON;
            base |= BS_DEFPUSHBUTTON | WS_TABSTOP;
        } else if (kind == "PUSHBUTTON") {
            c.ClassName = WC_BUTTON;
            base |= BS_PUSHBUTTON | WS_TABSTOP;
        } else if (kind == "CHECKBOX") {
            c.ClassName = WC_BUTTON;
            base |= BS_AUTOCHECKBOX | WS_TABSTOP;
        } else if (kind == "RADIOBUTTON") {
            c.ClassName = WC_BUTTON;
            base |= BS_AUTORADIOBUTTON;
        } else if (kind == "GROUPBOX") {
            c.ClassName = WC_BUTTON;
            base |= BS_GROUPBOX;
        } else if (kind == "LTEXT" || kind == "CTEXT" || kind == "RTEXT") {
            c.ClassName = WC_STATIC;
            base |= WS_GROUP | (kind == "CTEXT" ? SS_CENTER : kind == "RTEXT" ? SS_RIGHT : SS_LEFT);
        } else if (kind == "EDITTEXT") {
            c.ClassName = WC_EDIT;
            base |= ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;
        } else if (kind == "PICTURE") {
            c.ClassName = WC_STATIC;
            base |= SS_BITMAP;
        } else {
            lex_.Fail("unknown control kind \"" + kind + "\"");
        }
        // The text may be left out, since a quoted token cannot be mistaken for the number that
        // comes next. PICTURE also takes a bare word as its bitmap's name, so for it a name is
        // required.
        if (tok_.Type == Token::Text)
            c.Text = ExpectText("the control's text");
        else if (kind == "PICTURE")
            c.Text = ExpectWord("the picture's bitmap");
        c.Id = ExpectNumber("the control's number");
        c.X = ExpectNumber("x");
        c.Y = ExpectNumber("y");
        c.Cx = ExpectNumber("width");
        c.Cy = ExpectNumber("height");
        c.Style = base;
        while (AtFlags()) {
            std::string peek = tok_.Value;
            // The start of the word chooses the field for the whole word, so extended and ordinary
            // styles are written as separate words and not joined by a bar. The current value is
            // passed as base, which lets several words add up.
            if (peek.rfind("WS_EX_", 0) == 0)
                c.ExStyle = Flags(c.ExStyle);
            else
                c.Style = Flags(c.Style);
        }
        return c;
    }

    // Reads exactly Height quoted rows of Width hex digits, one digit per pixel. Pixels gets one
    // byte of 0 to 15 for each, row after row in the order written: the row "0F" adds 0 and 15.
    BitmapTemplate BitmapBody() {
        BitmapTemplate b;
        b.Width = ExpectNumber("the bitmap's width");
        b.Height = ExpectNumber("the bitmap's height");
        // The limits hold before any row is read and bound Pixels to 4096 * 4096 = 16,777,216
        // bytes.
        if (b.Width <= 0 || b.Height <= 0 || b.Width > 4096 || b.Height > 4096) lex_.Fail("a bitmap size out of range");
        Expect(Token::Open, "\"{\" before the bitmap's rows");
        for (int row = 0; row < b.Height; ++row) {
            std::string r = ExpectText("a row of hex digits");
            if (static_cast<int>(r.size()) != b.Width) lex_.Fail("a bitmap row of the wrong length");
            for (char c : r) {
                if (!std::isxdigit(static_cast<unsigned char>(c))) lex_.Fail("a bitmap row with a non-hex digit");
                b.Pixels.push_back(static_cast<unsigned char>(std::stoi(std::string(1, c), nullptr, 16)));
            }
        }
        // Too few rows already fail in ExpectText; this catches a row too many.
        Expect(Token::Close, "\"}\" after the bitmap's rows");
        return b;
    }

    std::vector<VersionString> VersionBody() {
        Expect(Token::Open, "\"{\" after version");
        std::vector<VersionString> v;
        while (tok_.Type != Token::Close) {
            VersionString s;
            // The translation is upper-cased and the key kept as written, which matches how
            // VerQueryValue compares them.
            s.Translation = Upper(ExpectText("the translation"));
            s.Key = ExpectText("the key");
            s.Value = ExpectText("the value");
            v.push_back(s);
        }
        Advance();
        return v;
    }

    Lexer lex_;
    Token tok_;
};

// ---------------------------------------------------------------------------
struct ModuleTable {
    // Keyed by handle number. The modules are held by pointer, so what ModuleOf returned stays
    // valid while further modules are registered.
    std::map<std::uintptr_t, std::unique_ptr<ResourceModule>> Modules;
    // The handle number of the first module registered, which stands for the program itself; 0
    // while there is none.
    std::uintptr_t Program = 0;
    // Raw resources handed out (dialog templates by module and name).
    std::map<std::uintptr_t, std::pair<std::uintptr_t, std::string>> Found;
};
// Built on first use, so modules may be registered during the start-up of other static objects
// without depending on their order.
ModuleTable& Table() {
    static ModuleTable table;
    return table;
}

// A null handle means the program's module, as in Win32. With nothing registered, or an unknown
// handle, the result is null, and the callers turn that into their own failure value.
ResourceModule* Module(HINSTANCE instance) {
    auto n = NumberFromHandle(instance);
    if (!instance) n = Table().Program;
    auto it = Table().Modules.find(n);
    return it == Table().Modules.end() ? nullptr : it->second.get();
}

// Creates new menu objects from the template, so the template stays untouched and can be loaded
// again. The outermost level is a menu bar, the levels below are pop-ups.
HMENU BuildMenu(const std::vector<MenuTemplateItem>& items, bool popup) {
    HMENU menu = popup ? CreatePopupMenu() : CreateMenu();
    for (const auto& item : items) {
        if (item.Flags & MF_POPUP) {
            // The submenu has to exist before it is appended, because its handle travels in the
            // argument that holds the command number for an ordinary item.
            HMENU sub = BuildMenu(item.Items, true);
            AppendMenu(menu, MF_POPUP | (item.Flags & ~MF_POPUP), NumberFromHandle(sub), item.Text.c_str());
        } else {
            AppendMenu(menu, item.Flags, item.Id, item.Text.c_str());
        }
    }
    return menu;
}

// Our version block layout: "TVB1" then, per entry, translation, key and value
// each ended by a NUL, and a final NUL.
std::vector<char> VersionBytes(const std::vector<VersionString>& version) {
    std::vector<char> bytes{'T', 'V', 'B', '1'};
    for (const auto& v : version) {
        for (const std::string* s : {&v.Translation, &v.Key, &v.Value}) {
            bytes.insert(bytes.end(), s->begin(), s->end());
            bytes.push_back('\0');
        }
    }
    // This NUL stands where the next translation would begin, and VerQueryValue stops at it. An
    // empty translation would look the same, so entries need a non-empty one.
    bytes.push_back('\0');
    return bytes;
}

// Compares the whole path, ignoring case and the kind of slash, whereas GetModuleHandle compares
// the last part alone. A bare file name therefore matches here just when the module was registered
// under that bare name.
ResourceModule* ModuleByFile(LPCSTR fileName) {
    if (!fileName) return nullptr;
    std::string wanted = Upper(NativePathForCompare(fileName));
    for (auto& [n, m] : Table().Modules)
        if (Upper(NativePathForCompare(m->FileName)) == wanted) return m.get();
    return nullptr;
}

}  // namespace

// Case matters here, unlike for the keywords of the resource text. An unknown name sets value to 0
// and gives false, which the parser reports as an error, so a style must be entered in this table
// before a resource text can use it.
bool StyleFlag(std::string_view name, DWORD& value) {
    // std::less<> allows the look-up by string_view without building a std::string first.
    static const std::map<std::string, DWORD, std::less<>> flags = {
        {"WS_OVERLAPPED", WS_OVERLAPPED}, {"WS_POPUP", WS_POPUP}, {"WS_CHILD", WS_CHILD},
        {"WS_VISIBLE", WS_VISIBLE}, {"WS_DISABLED", WS_DISABLED}, {"WS_CLIPSIBLINGS", WS_CLIPSIBLINGS},
        {"WS_CLIPCHILDREN", WS_CLIPCHILDREN}, {"WS_BORDER", WS_BORDER}, {"WS_DLGFRAME", WS_DLGFRAME},
        {"WS_CAPTION", WS_CAPTION}, {"WS_VSCROLL", WS_VSCROLL}, {"WS_HSCROLL", WS_HSCROLL},
        {"WS_SYSMENU", WS_SYSMENU}, {"WS_THICKFRAME", WS_THICKFRAME}, {"WS_GROUP", WS_GROUP},
        {"WS_TABSTOP", WS_TABSTOP}, {"WS_EX_CLIENTEDGE", WS_EX_CLIENTEDGE}, {"WS_EX_TOPMOST", WS_EX_TOPMOST},
        {"DS_SETFONT", DS_SETFONT}, {"DS_MODALFRAME", DS_MODALFRAME}, {"DS_CENTER", DS_CENTER},
        {"DS_CONTROL", DS_CONTROL}, {"BS_PUSHBUTTON", BS_PUSHBUTTON}, {"BS_DEFPUSHBUTTON", BS_DEFPUSHBUTTON},
        {"BS_CHECKBOX", BS_CHECKBOX}, {"BS_AUTOCHECKBOX", BS_AUTOCHECKBOX}, {"BS_RADIOBUTTON", BS_RADIOBUTTON},
        {"BS_3STATE", BS_3STATE}, {"BS_AUTO3STATE", BS_AUTO3STATE}, {"BS_GROUPBOX", BS_GROUPBOX},
        {"BS_AUTORADIOBUTTON", BS_AUTORADIOBUTTON}, {"BS_PUSHLIKE", BS_PUSHLIKE}, {"ES_LEFT", ES_LEFT}, {"ES_RIGHT", ES_RIGHT},
        {"ES_MULTILINE", ES_MULTILINE}, {"ES_AUTOHSCROLL", ES_AUTOHSCROLL}, {"ES_READONLY", ES_READONLY},
        {"ES_NUMBER", ES_NUMBER}, {"SS_LEFT", SS_LEFT}, {"SS_CENTER", SS_CENTER}, {"SS_RIGHT", SS_RIGHT},
        {"SS_BITMAP", SS_BITMAP}, {"CBS_DROPDOWN", CBS_DROPDOWN}, {"CBS_DROPDOWNLIST", CBS_DROPDOWNLIST}, {"CBS_SORT", CBS_SORT},
        {"LBS_NOTIFY", LBS_NOTIFY}, {"LBS_MULTIPLESEL", LBS_MULTIPLESEL}, {"LBS_EXTENDEDSEL", LBS_EXTENDEDSEL},
        {"TVS_HASBUTTONS", TVS_HASBUTTONS}, {"TVS_HASLINES", TVS_HASLINES}, {"TVS_LINESATROOT", TVS_LINESATROOT},
        {"TVS_DISABLEDRAGDROP", TVS_DISABLEDRAGDROP}, {"TVS_SHOWSELALWAYS", TVS_SHOWSELALWAYS},
        {"TVS_NOTOOLTIPS", TVS_NOTOOLTIPS}, {"TVS_CHECKBOXES", TVS_CHECKBOXES}, {"LVS_REPORT", LVS_REPORT},
        {"LVS_SINGLESEL", LVS_SINGLESEL}, {"LVS_SHOWSELALWAYS", LVS_SHOWSELALWAYS}, {"LVS_EDITLABELS", LVS_EDITLABELS},
        {"UDS_SETBUDDYINT", UDS_SETBUDDYINT}, {"UDS_ALIGNRIGHT", UDS_ALIGNRIGHT}, {"UDS_AUTOBUDDY", UDS_AUTOBUDDY},
        {"UDS_ARROWKEYS", UDS_ARROWKEYS}, {"TBSTYLE_TOOLTIPS", TBSTYLE_TOOLTIPS}, {"CCS_TOP", CCS_TOP},
        {"TTS_ALWAYSTIP", TTS_ALWAYSTIP},
    };
    auto it = flags.find(name);
    if (it == flags.end()) {
        value = 0;
        return false;
    }
    value = it->second;
    return true;
}

ResourceModule ParseResources(std::string_view text) { return Parser(text).Parse(); }

// Takes the module over and returns its handle. The first one registered becomes the program's
// module, the one null handles refer to, so the order of registration matters. ParseResources
// leaves FileName unset, and look-ups by file find the module only once it is filled in.
HINSTANCE RegisterResourceModule(ResourceModule module) {
    auto n = detail::NewHandleNumber();
    Table().Modules[n] = std::make_unique<ResourceModule>(std::move(module));
    if (!Table().Program) Table().Program = n;
    return HandleFromNumber<HINSTANCE>(n);
}

ResourceModule* ModuleOf(HINSTANCE instance) { return Module(instance); }

// Brings a caller's name to the form Parser::Name stores: a number 7 or the text "#007" gives #7,
// and "main" gives MAIN. Null gives an empty key.
std::string ResourceKey(LPCSTR name) {
    if (!name) return {};
    // This test must come before name[0] is read: a numeric name is a small integer carried in the
    // pointer, and there is no memory behind it.
    if (IS_INTRESOURCE(name)) return "#" + std::to_string(RESOURCE_NUMBER(name));
    if (name[0] == '#') return "#" + std::to_string(std::atoi(name + 1));
    return Upper(name);
}

// Null asks for the program's module. Otherwise folders and case are ignored, so "C:\x\Tool.dll"
// finds a module registered as "lib/tool.dll"; when two modules share a file name, the one with
// the lower handle number is found.
HMODULE GetModuleHandle(LPCSTR fileName) {
    if (!fileName) return Table().Program ? HandleFromNumber<HMODULE>(Table().Program) : nullptr;
    std::string wanted = Upper(std::filesystem::path(NativePathForCompare(fileName)).filename().string());
    for (auto& [n, m] : Table().Modules)
        if (Upper(std::filesystem::path(NativePathForCompare(m->FileName)).filename().string()) == wanted)
            return HandleFromNumber<HMODULE>(n);
    return nullptr;
}

std::string ModuleFileName(HMODULE module) {
    auto* m = Module(module);
    return m ? m->FileName : std::string();
}

DWORD GetModuleFileName(HMODULE module, LPSTR buffer, DWORD size) {
    auto* m = Module(module);
    // The test for size 0 also protects the size - 1 below, which is unsigned and would wrap to a
    // huge length.
    if (!m || !buffer || size == 0) return 0;
    // A name too long is cut and still ends with a NUL: "abcdef" into a buffer of 5 gives "abcd"
    // and the result 4, as the NUL is not counted.
    std::size_t n = std::min<std::size_t>(m->FileName.size(), size - 1);
    std::memcpy(buffer, m->FileName.data(), n);
    buffer[n] = '\0';
    return static_cast<DWORD>(n);
}

HMENU LoadMenu(HINSTANCE instance, LPCSTR name) {
    auto* m = Module(instance);
    if (!m) return nullptr;
    auto it = m->Menus.find(ResourceKey(name));
    if (it == m->Menus.end()) return nullptr;
    return BuildMenu(it->second, false);
}

HACCEL LoadAccelerators(HINSTANCE instance, LPCSTR name) {
    auto* m = Module(instance);
    if (!m) return nullptr;
    auto it = m->Accelerators.find(ResourceKey(name));
    if (it == m->Accelerators.end()) return nullptr;
    return CreateAcceleratorTable(it->second.data(), static_cast<int>(it->second.size()));
}

// Unlike LoadString, this tells a missing string (nullopt) from one that is there but empty.
std::optional<std::string> StringResource(HINSTANCE instance, UINT id) {
    auto* m = Module(instance);
    if (!m) return std::nullopt;
    auto it = m->Strings.find(static_cast<int>(id));
    if (it == m->Strings.end()) return std::nullopt;
    return it->second;
}

// Returns the characters copied without the NUL, cutting a text that does not fit. A missing
// string leaves an empty buffer and gives 0, the same as an empty string does.
int LoadString(HINSTANCE instance, UINT id, LPSTR buffer, int size) {
    auto text = StringResource(instance, id);
    if (!buffer || size <= 0) return 0;
    if (!text) {
        buffer[0] = '\0';
        return 0;
    }
    std::size_t n = std::min<std::size_t>(text->size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text->data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

HBITMAP LoadBitmap(HINSTANCE instance, LPCSTR name) {
    auto* m = Module(instance);
    if (!m) return nullptr;
    auto it = m->Bitmaps.find(ResourceKey(name));
    if (it == m->Bitmaps.end()) return nullptr;
    return CreateBitmapFromPixels(it->second.Width, it->second.Height, it->second.Pixels);
}

HICON LoadIcon(HINSTANCE instance, LPCSTR name) {
    // Null does not mean the program's module here, as it does in Module; it asks for a system
    // icon, and every name gets the same handle.
    if (!instance) return HandleFromNumber<HICON>(1);  // the system's icons
    auto* m = Module(instance);
    if (!m || !m->Icons.count(ResourceKey(name))) return nullptr;
    // Registered icons all share this one handle: the module records that an icon name exists, not
    // a picture for it.
    return HandleFromNumber<HICON>(2);
}

HCURSOR LoadCursor(HINSTANCE, LPCSTR) { return HandleFromNumber<HCURSOR>(1); }

// The pointer leads into the registered module, which keeps owning it; the caller must not free it
// or use it after ResetResourceModules.
const DialogTemplate* FindDialogTemplate(HINSTANCE instance, LPCSTR name) {
    auto* m = Module(instance);
    if (!m) return nullptr;
    auto it = m->Dialogs.find(ResourceKey(name));
    return it == m->Dialogs.end() ? nullptr : &it->second;
}

// Serves dialogs and no other type. Each success records module and name under a new handle
// number, which stays known until the modules are reset; LoadResource and LockResource work from
// that record.
HRSRC FindResource(HINSTANCE instance, LPCSTR name, LPCSTR type) {
    if (ResourceKey(type) != ResourceKey(RT_DIALOG)) return nullptr;
    if (!FindDialogTemplate(instance, name)) return nullptr;
    auto n = detail::NewHandleNumber();
    auto* m = Module(instance);
    std::uintptr_t moduleNumber = 0;
    // The number is searched by the module's address because instance may be null, which Module
    // has already resolved to the program's module.
    for (auto& [k, v] : Table().Modules)
        if (v.get() == m) moduleNumber = k;
    Table().Found[n] = {moduleNumber, ResourceKey(name)};
    return HandleFromNumber<HRSRC>(n);
}

// Loads nothing: the same number comes back as a handle of the other type, provided FindResource
// gave it out.
HGLOBAL LoadResource(HINSTANCE, HRSRC resource) {
    return Table().Found.count(NumberFromHandle(resource)) ? HandleFromNumber<HGLOBAL>(NumberFromHandle(resource))
                                                           : nullptr;
}

// Looks the dialog up again by the recorded module and name and returns its packed header. The
// bytes belong to the template, so there is nothing to release and a write would change the
// template itself.
void* LockResource(HGLOBAL data) {
    auto it = Table().Found.find(NumberFromHandle(data));
    if (it == Table().Found.end()) return nullptr;
    auto m = Table().Modules.find(it->second.first);
    if (m == Table().Modules.end()) return nullptr;
    auto d = m->second->Dialogs.find(it->second.second);
    return d == m->second->Dialogs.end() ? nullptr : d->second.Bytes.data();
}

DWORD SizeofResource(HINSTANCE, HRSRC resource) {
    void* p = LockResource(HandleFromNumber<HGLOBAL>(NumberFromHandle(resource)));
    return p ? 18 : 0;
}

// Builds the whole block just to measure it, so the size always agrees with what
// GetFileVersionInfo copies. 0 means an unknown file or one without a version block.
DWORD GetFileVersionInfoSize(LPCSTR fileName, DWORD* handle) {
    if (handle) *handle = 0;
    auto* m = ModuleByFile(fileName);
    if (!m || !m->Version) return 0;
    return static_cast<DWORD>(VersionBytes(*m->Version).size());
}

BOOL GetFileVersionInfo(LPCSTR fileName, DWORD, DWORD size, void* data) {
    auto* m = ModuleByFile(fileName);
    if (!m || !m->Version || !data) return FALSE;
    auto bytes = VersionBytes(*m->Version);
    // A buffer too small is refused outright rather than filled in part, since a cut block would
    // lack the final NUL that ends the scan in VerQueryValue.
    if (size < bytes.size()) return FALSE;
    std::memcpy(data, bytes.data(), bytes.size());
    return TRUE;
}

// Finds one value in a block that GetFileVersionInfo filled, by a path of the form
// \StringFileInfo\translation\key. Case is ignored in the first two parts but not in the key.
// Other queries, such as the root "\", give FALSE.
BOOL VerQueryValue(const void* block, LPCSTR subBlock, void** buffer, UINT* length) {
    if (!block || !subBlock || !buffer) return FALSE;
    const char* p = static_cast<const char*>(block);
    if (std::memcmp(p, "TVB1", 4) != 0) return FALSE;
    std::string path = subBlock;
    const std::string prefix = "\\StringFileInfo\\";
    // A path shorter than the prefix fails this comparison, so the substr below never starts past
    // the end, where it would throw.
    if (Upper(path.substr(0, prefix.size())) != Upper(prefix)) return FALSE;
    std::string rest = path.substr(prefix.size());
    auto slash = rest.find('\\');
    if (slash == std::string::npos) return FALSE;
    std::string translation = Upper(rest.substr(0, slash));
    std::string key = rest.substr(slash + 1);
    p += 4;
    // Each round steps over three NUL-ended texts, moving p by length + 1 each time, so it stands
    // on the next translation or on the final NUL.
    while (*p) {
        std::string t = p;
        p += t.size() + 1;
        std::string k = p;
        p += k.size() + 1;
        const char* value = p;
        std::string v = p;
        p += v.size() + 1;
        if (Upper(t) == translation && k == key) {
            *buffer = const_cast<char*>(value);
            // The length includes the NUL: "1.0" gives 4. The value pointer leads into the
            // caller's block and is good for as long as that block is.
            if (length) *length = static_cast<UINT>(v.size() + 1);
            return TRUE;
        }
    }
    return FALSE;
}

// Drops the modules and the resource handles given out, which invalidates pointers into them.
// Program goes back to 0, so the next module registered becomes the program's.
void ResetResourceModules() { Table() = ModuleTable{}; }

}  // namespace platform
