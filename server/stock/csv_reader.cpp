/*
 * Reads delimited text one record per call to next(); a record spans several lines when a quoted
 * field holds line breaks. readLine() supplies each line without its ending and already in UTF-8,
 * and next() runs a small state machine over the characters. The separator is chosen from a line
 * once and then kept for the following records. After an error next() goes on returning false, so
 * the caller must look at the error to tell it from the end of the input.
 */
#include "stock/csv_reader.h"

#include <array>

namespace zelvan {
namespace {

// The lead byte gives the length of the sequence and the smallest code point that needs that
// length. C0 80 decodes to 0, below the minimum of 0x80, and is refused.
bool validUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t width = 0;
        unsigned minimum = 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if ((c >> 5) == 0x6)
            width = 2, minimum = 0x80;
        else if ((c >> 4) == 0xE)
            width = 3, minimum = 0x800;
        else if ((c >> 3) == 0x1E)
            width = 4, minimum = 0x10000;
        else
            return false;
        if (i + width > s.size())
            return false;
        // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for widths 2, 3 and
        // 4. C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
        unsigned code = c & (0x7F >> width);
        for (std::size_t k = 1; k < width; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (b & 0x3F);
        }
        // Overlong forms, surrogates and code points past Unicode are no UTF-8.
        if (code < minimum || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return false;
        i += width;
    }
    return true;
}

// Three bytes are the longest form written, enough for code points below 0x10000, which covers the
// table below and single bytes. 0x20AC gives E2 82 AC.
void appendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// windows-1252's 0x80 to 0x9F; the five bytes it leaves undefined read as U+FFFD.
constexpr std::array<unsigned, 32> kWindows1252High{
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// The separator of a header line: the most frequent of ';', ',' and tab outside quotes, ';'
// when there is none (a file of one column).
char separatorOf(const std::string& header) {
    std::size_t semicolons = 0, commas = 0, tabs = 0;
    bool quoted = false;
    for (char c : header) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted)
            semicolons += c == ';', commas += c == ',', tabs += c == '\t';
    }
    // A tab must beat both others outright, and a tie between comma and semicolon goes to the
    // semicolon.
    if (tabs > semicolons && tabs > commas)
        return '\t';
    return commas > semicolons ? ',' : ';';
}

} // namespace

std::string utf8OrWindows1252(std::string text) {
    if (validUtf8(text))
        return text;
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80)
            out += ch;
        else if (c < 0xA0)
            appendUtf8(out, kWindows1252High[c - 0x80]);
        else
            appendUtf8(out, c);
    }
    return out;
}

bool CsvReader::readLine(std::string& line) {
    if (!std::getline(in_, line))
        return false;
    ++lineNo_;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    // Left in place, the mark would become part of the first field and hide a quote that opens it.
    if (lineNo_ == 1 && line.starts_with("\xEF\xBB\xBF"))
        line.erase(0, 3);
    // The encoding is judged line by line, so one line in windows-1252 does not affect the others.
    line = utf8OrWindows1252(std::move(line));
    return true;
}

// An empty line gives a record of one empty field. When an error ends the call, fields may already
// hold part of the record.
bool CsvReader::next(std::vector<std::string>& fields) {
    fields.clear();
    std::string line;
    if (!error_.empty() || !readLine(line))
        return false;
    recordLine_ = lineNo_;
    if (separator_ == 0)
        separator_ = separatorOf(line);
    enum class State { FieldStart, Plain, Quoted, QuoteInQuoted } state = State::FieldStart;
    std::string field;
    std::size_t recordBytes = 0;
    for (;;) {
        // Counted over all the lines of the record, with 1 for each line break, so a quote left
        // open cannot gather the rest of a large file.
        recordBytes += line.size() + 1;
        if (recordBytes > kMaxRecordBytes) {
            error_ = "ligne " + std::to_string(recordLine_) +
                     " : enregistrement de plus d'un mégaoctet (guillemet jamais fermé ?)";
            return false;
        }
        for (char c : line) {
            switch (state) {
            case State::FieldStart:
                // A quote opens a quoted field only as its first character; in ab"c it is ordinary
                // text.
                if (c == '"') {
                    state = State::Quoted;
                } else if (c == separator_) {
                    fields.emplace_back();
                } else {
                    field += c;
                    state = State::Plain;
                }
                break;
            case State::Plain:
                if (c == separator_) {
                    fields.push_back(std::move(field));
                    // A moved-from string has unspecified contents, so it is emptied before the
                    // next field.
                    field.clear();
                    state = State::FieldStart;
                } else {
                    field += c;
                }
                break;
            case State::Quoted:
                if (c == '"')
                    state = State::QuoteInQuoted;
                else
                    field += c;
                break;
            case State::QuoteInQuoted:
                // A doubled quote stands for one: "a ""b""" reads as a "b".
                if (c == '"') {
                    field += '"';
                    state = State::Quoted;
                } else if (c == separator_) {
                    fields.push_back(std::move(field));
                    field.clear();
                    state = State::FieldStart;
                } else {
                    // Text after a closing quote, as spreadsheets read it: kept.
                    field += c;
                    state = State::Plain;
                }
                break;
            }
        }
        // A quote that ends the line leaves the state at QuoteInQuoted, which counts as closed.
        if (state != State::Quoted)
            break;
        // A line break inside quotes belongs to the field.
        if (!readLine(line)) {
            error_ = "ligne " + std::to_string(recordLine_) +
                     " : guillemet ouvert jamais fermé avant la fin du fichier";
            return false;
        }
        field += '\n';
    }
    // The last field has no separator after it, so it is added here: a; gives two fields, the
    // second empty.
    fields.push_back(std::move(field));
    return true;
}

} // namespace zelvan
