#pragma once

// The animation state of an animated picture item. The item owns its
// animator; the viewer's root document lists the animators of its pictures
// without owning them (TRDAnimatorList, viewer/RDAnimator.h) and makes them
// (TCustomRDData::UpdateItemAnimator).

class TCanvas;
class TCustomRDData;
class TCustomRDItemInfo;
class TRDAnimator;

// What lists animators without owning them: an animator that goes leaves it.
class TRDAnimatorHolder {
public:
    virtual void Remove(TRDAnimator* animator) = 0;

protected:
    TRDAnimatorHolder() = default;
    TRDAnimatorHolder(const TRDAnimatorHolder&) = default;
    TRDAnimatorHolder& operator=(const TRDAnimatorHolder&) = default;
    ~TRDAnimatorHolder() = default;
};

class TRDAnimator {
public:
    TRDAnimator() = default;
    TRDAnimator(TCustomRDData* rdData, TCustomRDItemInfo* item) { AttachToItem(rdData, item); }
    TRDAnimator(const TRDAnimator&) = delete;
    TRDAnimator& operator=(const TRDAnimator&) = delete;
    // Leaves the list that holds it.
    virtual ~TRDAnimator();
    TRDAnimatorHolder* List = nullptr;
    int FrameIndex = 0;
    TCustomRDItemInfo* Item = nullptr;
    // Milliseconds until the next frame.
    int TimeLeft = 0;
    TCustomRDData* RDData = nullptr;
    void AttachToItem(TCustomRDData* rdData, TCustomRDItemInfo* item)
    {
        Item = item;
        if (rdData)
            RDData = rdData;
    }
    virtual int GetFrameCount() const { return 0; }
    // A frame changed while the picture is out of view; the document resets its animators.
    virtual void Update() {}
    // Back to the first frame with a full interval.
    virtual void Reset() {}
    // To the next frame with a full interval.
    virtual void ChangeFrame() {}
    // Draws the current frame with its top left corner at (x, y).
    virtual void Draw(int x, int y, int mode, TCanvas& canvas) {}
    virtual void GetFrameSize(int& width, int& height) const;
    virtual void DrawFirstFrame(TCanvas& canvas) {}
    virtual bool HasOwnFrames() const { return false; }
    void NextFrame();
};
