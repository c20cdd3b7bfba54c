#pragma once

// A widget that takes some file drops itself. The main window routes every file drop on it
// to one handler; a widget implementing this interface is asked first, and the drops it
// claims reach its own drag and drop events instead.
//
// Thread contract: GUI thread only.

class QMimeData;

namespace reelcraft::ui {

class DropClaimant {
 public:
  virtual ~DropClaimant() = default;
  // Whether the widget takes this drop (asked on enter, move and drop).
  virtual bool claimsDrop(const QMimeData& mime) const = 0;

 protected:
  DropClaimant() = default;
  DropClaimant(const DropClaimant&) = default;
  DropClaimant& operator=(const DropClaimant&) = default;
};

}  // namespace reelcraft::ui
