// A wait-window board of the grid tests that remembers the captions of the wait windows shown.
#pragma once

#include <vector>

#include "controls/uQxWaitWin.h"

class TRecordingBoard : public TQxWaitWinBoard {
    QX_CLASS(TRecordingBoard, TQxWaitWinBoard)
public:
    std::vector<String>* Captions;
    explicit TRecordingBoard(std::vector<String>* ACaptions) : Captions(ACaptions) {}
    void Show(TQxWaitWinItem* AItem) override { Captions->push_back(AItem->Caption); }
};
