#pragma once
// Print items written as bytes to a standard output that is not the console:
// the same fit rule as on the screen, counted on the stream's current line,
// and a new line as CR LF.

#include <string_view>

#include "console/backends.h"
#include "console/number_text.h"
#include "console/screen.h"

class StreamPrinter {
 public:
  explicit StreamPrinter(ByteSink* sink) : sink_(sink) {}
  void write_item(std::string_view bytes, PrintEnd end);
  // The same for a number's text.
  void write_number(const NumberText& text, PrintEnd end);
  // CR LF, in place when the sink has room.
  void new_line() {
    if (char* place = sink_->place_for(2)) {
      place[0] = '\r';
      place[1] = '\n';
      sink_->placed(2);
    } else {
      sink_->write("\r\n");
    }
    column_ = 1;
  }
  int column() const { return column_; }

 private:
  int column_after(std::string_view bytes) const;

  ByteSink* sink_;
  int column_ = 1;  // column of the next byte on the stream's current line
};
