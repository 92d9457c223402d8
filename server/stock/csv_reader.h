#pragma once
// A CSV file as other dealership systems write it, read one record at a time, so that a file
// of any size takes the memory of its longest record: the separator (';', ',' or a tab) told
// from the header line, fields quoted with doubled quotes (line breaks inside them), Windows
// or Unix line ends, a UTF-8 byte order mark skipped. Each line is UTF-8 when it is valid UTF-8
// and windows-1252 otherwise (as the control tells its replies apart), and is given as UTF-8.

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

namespace zelvan {

class CsvReader {
public:
    // A record longer than this is refused: an unclosed quote would read the rest of the file.
    static constexpr std::size_t kMaxRecordBytes = 1 << 20;

    explicit CsvReader(std::istream& in) : in_(in) {}

    // The next record's fields; false at the end of the file, and on a fault (error() says it).
    bool next(std::vector<std::string>& fields);

    // ';', ',' or '\t', told once the first record is read.
    char separator() const { return separator_; }
    // The line of the file on which the record last read starts, from 1.
    long line() const { return recordLine_; }
    // French, with the line; empty unless next() failed on a fault.
    const std::string& error() const { return error_; }

private:
    bool readLine(std::string& line);

    std::istream& in_;
    char separator_ = 0;
    long lineNo_ = 0;
    long recordLine_ = 0;
    std::string error_;
};

// The text as UTF-8: itself when it is valid UTF-8, else read as windows-1252.
std::string utf8OrWindows1252(std::string text);

} // namespace zelvan
