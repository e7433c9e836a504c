#pragma once

// Where the board driver reads the rotation preference (full-width glyphs turned left).
class RotationSource {
public:
    virtual ~RotationSource() = default;
    virtual bool rotation() const = 0;
};
