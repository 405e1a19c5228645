// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "safefile/output.h"

#include "safefile/in_place_writer.h"
#include "safefile/replacing_writer.h"

namespace ziri {

Failure OpenOutput(OutputFile& out, const WritePlan& plan) {
  out.way = plan.way;
  switch (plan.way) {
    case WriteWay::kNode:
      return OpenNode(out);
    case WriteWay::kInPlace:
      return OpenInPlace(out);
    case WriteWay::kReplace:
      break;
  }
  Instead instead = Instead::kNothing;
  Failure failure = OpenReplacement(out, plan, &instead);
  switch (instead) {
    case Instead::kNothing:
      return failure;
    case Instead::kMakeByName:
      // The batch's own name, made and written as in place.
      out.way = WriteWay::kInPlace;
      return OpenNewInPlace(out, plan.forbidden_mode);
    case Instead::kWriteInPlace:
      // The directory takes no new entry, or the old owner cannot be set
      // back: the batch itself may still be written, as its owner would.
      if (!plan.in_place_allowed) return failure;
      out.way = WriteWay::kInPlace;
      return OpenInPlace(out);
  }
  return failure;
}

Failure CloseOutput(OutputFile& out) {
  if (out.way == WriteWay::kReplace) return CloseReplacement(out);
  return CloseInPlace(out);
}

void AbandonOutput(OutputFile& out) {
  CutInPlace(out);
  if (out.fd >= 0) host::Close(out.fd);
  out.fd = -1;
  DiscardReplacement(out);
}

}  // namespace ziri
