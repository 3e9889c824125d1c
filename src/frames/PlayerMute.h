#pragma once

#include <functional>

// Silences the player while frames are generated: the first SaveVolumeAndMute remembers the
// volume and sets it to 0, the matching last UnMute restores it; nested pairs only count.
class PlayerMute {
public:
    PlayerMute(std::function<int()> volume, std::function<void(int)> setVolume)
        : volume_(std::move(volume)), setVolume_(std::move(setVolume)) {}

    void SaveVolumeAndMute() {
        if (depth_++ == 0 && volume_ && setVolume_) {
            saved_ = volume_();
            setVolume_(0);
        }
    }
    void UnMute() {
        if (depth_ == 0) return;
        if (--depth_ == 0 && setVolume_) setVolume_(saved_);
    }
    int depth() const { return depth_; }

private:
    std::function<int()> volume_;
    std::function<void(int)> setVolume_;
    int depth_ = 0;
    int saved_ = 0;
};
