// ModuleEnterData: what a run asked of the keyword files it read, so that a
// line that no reader asked for (a mistyped keyword, a block under a marker
// no reader knows) can be named once the models are constructed.
//
// The bookkeeping is off until StartKeywordUse; while it is off the readers
// note nothing. It is kept per file (a file loaded several times, as the
// file-name list is, adds up what every load was asked), and it holds only the
// file's keyword lines ("KEY : value", the key one word beginning with a
// letter) and block-marker lines ("<begin...>"): headers, titles and rows of
// numbers are never named.
//
// A line is named when no look-up asked for its keyword (or marker) and no
// reader read it by number, unless a reader declared the keyword known for
// that file (KnownKeywords: a keyword that the program's own writers put in
// the file for an option this run did not choose). The lines inside a block
// whose begin marker is named are not named on their own. A keyword line
// indented by tabs is named too: the reader removes leading blanks only, so
// the tab stays part of the keyword and no look-up finds it.
//
// A stop while the bookkeeping is on (a construction that stops) names first
// the lines that are near misses of a keyword the stop may be about: a line
// nothing asked for whose closest asked keyword was looked for in the file and
// not found there, in a file no reader holds open any more, or, in a file
// still open, when that keyword is the last one looked up (a missing keyword
// that the stop is about). Lines of files still being read are not judged
// otherwise: a reader may yet ask for them. (A module loads its data file
// once; the file-name list, loaded for every look-up, knows every key of the
// program's modules.)
//
// While the bookkeeping is on, a numeric value that a comma cuts short (a
// number joined to digits by a comma, as "0,0025": a comma ends a number) is
// warned once per line, with the values the run takes. A list whose line holds
// more words than the reader takes values (a remark after the values, most
// often), and that the reader took all the same, is warned of once per line
// when the construction is over (ReportUnaskedLines); a reader that refuses
// such a line says so in its stop.
#pragma once

#include "foundation/EnterDataInstance.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <span>
#include <vector>

namespace ModuleEnterData {

// Starts the bookkeeping afresh; EndKeywordUse forgets it and ends it.
void StartKeywordUse();
void EndKeywordUse();

// Keywords or block markers that the file loaded in EnterDataID may carry
// without this run asking for them. Nothing happens while the bookkeeping is off.
void KnownKeywords(EnterDataHandle EnterDataID, std::initializer_list<std::string_view> Keywords);

// A line of a file read that nothing asked for.
struct UnaskedLine {
    std::string File;        // as the reader was given it
    int Line = 0;            // from 1
    std::string Keyword;     // the keyword, or the marker of a block
    bool Block = false;      // a block's begin marker
    std::string Suggestion;  // a keyword (marker) asked of the file that is close to it; empty when none
    // Every keyword (marker) asked of the file as close to it as Suggestion,
    // Suggestion first; empty when none is close.
    std::vector<std::string> Suggestions = {};
};

// The lines of every file read that nothing asked for, file by file in the
// order the files were first loaded, each file's lines in order.
std::vector<UnaskedLine> UnaskedLines();
// The warning that names the line.
std::string UnaskedLineText(const UnaskedLine& Line);
// Writes one warning for each line of UnaskedLines to the message log and to
// the console, then ends the bookkeeping. Returns the number of lines named.
int ReportUnaskedLines();
// The lines that a stop now names first (see above), in the order of UnaskedLines.
std::vector<UnaskedLine> NearMissLinesAtStop();

// A word's value (an option's choice, a property name) is the whole rest of
// its line, a remark after it included: when a value refused begins with one
// of Accepted followed by a blank or a tab, the text that says so; else empty.
std::string RemarkInWordWhy(std::string_view Value, std::span<const std::string> Accepted);
// The last value that a text look-up of Keyword found, as the file writes it;
// empty when none found one.
std::string LastTextRead(std::string_view Keyword);

// The edit distance of two keywords (a letter changed, added, dropped, or two
// neighbours swapped count one each), letters compared without case.
int KeywordDistance(std::string_view a, std::string_view b);

// The suggestions of the system's "did you mean ...?" texts, for a keyword, a
// block marker or a property name alike. A name is near another within one
// edit (KeywordDistance) when it has at most four letters, within two
// otherwise; NearestNames gives every one of Candidates at the least distance
// from Name within that limit, in the order of Candidates (a tie names them
// all), and none when no candidate is that near.
int NearLimit(std::string_view Name);
std::vector<std::string> NearestNames(std::string_view Name, std::span<const std::string_view> Candidates);
// The names as a suggestion writes them: "A", "A or B", "A, B or C".
std::string AlternativesText(std::span<const std::string> Names);

namespace detail {
// The readers' notes: a file loaded into instance, a keyword (or marker) asked
// of it, a line read by its number.
void NoteLoaded(EnterDataInstance& instance);
void NoteAsked(const EnterDataInstance& instance, std::initializer_list<std::string_view> keys, bool matchCase);
// A look-up of keys found no line (in its range) of the file.
void NoteMissed(const EnterDataInstance& instance, std::initializer_list<std::string_view> keys);
void NoteLineRead(const EnterDataInstance& instance, int line);
// The instance is destroyed: its file is no longer held open by it.
void NoteClosed(EnterDataInstance& instance);
// A numeric look-up of keyword read Value (the value text of line) into the
// values Taken: warned when a comma joins digits in the words the read took.
void NoteNumbersRead(const EnterDataInstance& instance, int line, std::string_view keyword, std::string_view Value,
                     int words, std::string_view Taken);
// A vector look-up of keyword took the values Taken, its first Read words,
// from a Value of more words.
void NoteWordsNotRead(const EnterDataInstance& instance, int line, std::string_view keyword, std::string_view Value,
                      int Read, std::string_view Taken);
// A text look-up of keyword found Value.
void NoteTextRead(std::string_view keyword, std::string_view Value);
}  // namespace detail

}  // namespace ModuleEnterData
