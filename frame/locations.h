// Location numbers: every step of the program that can fail has its own
// fixed, non-zero number, which an error stop shows after "pgm-ctr:". The
// numbers are part of the program's output; never renumber a step.
#ifndef ZIRI_FRAME_LOCATIONS_H_
#define ZIRI_FRAME_LOCATIONS_H_

#include <cstdint>

namespace ziri {

enum class Location : std::uint32_t {
  // Main program.
  kCommandText = 101,
  kSplitCommandText = 102,
  kUpperCaseKeyword = 103,

  // Mailer handlers: 2xx IM, 3xx FDNC, 4xx FDSW, 5xx FDML.
  kImHandoffName = 201,
  kImHandoffOpen = 202,
  kImHandoffRead = 203,
  kImHandoffClose = 204,
  kImSplitHandoff = 205,
  kImComposeLaunchLine = 206,

  kFdncHandoffName = 301,
  kFdncHandoffOpen = 302,
  kFdncHandoffRead = 303,
  kFdncHandoffClose = 304,
  kFdncSplitHandoff = 305,
  kFdncComposeLaunchLine = 306,

  kFdswHandoffName = 401,
  kFdswHandoffOpen = 402,
  kFdswHandoffRead = 403,
  kFdswHandoffClose = 404,
  kFdswSplitHandoff = 405,
  kFdswComposeLaunchLine = 406,

  kFdmlHandoffName = 501,
  kFdmlHandoffOpen = 502,
  kFdmlHandoffRead = 503,
  kFdmlHandoffClose = 504,
  kFdmlSplitHandoff = 505,
  kFdmlComposeLaunchLine = 506,

  // Launch batch: 6n1 is the text of line n, 6n2 its line end.
  kBatchPath = 601,
  kBatchOpen = 602,
  kBatchClose = 603,
  kBatchLine1Text = 611,
  kBatchLine1End = 612,
  kBatchLine2Text = 621,
  kBatchLine2End = 622,
  kBatchLine3Text = 631,
  kBatchLine3End = 632,
  kBatchLine4Text = 641,
  kBatchLine4End = 642,
  kBatchLine5Text = 651,
  kBatchLine5End = 652,
  kBatchLine6Text = 661,
  kBatchLine6End = 662,
};

// The two steps of writing one line: its text and its line end.
struct LineSteps {
  Location text;
  Location end;
};

}  // namespace ziri

#endif  // ZIRI_FRAME_LOCATIONS_H_
