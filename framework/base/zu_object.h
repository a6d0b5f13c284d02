// ZuObject: the root of the framework's classes.
#pragma once

class ZuObject {
public:
    ZuObject() = default;
    ZuObject(const ZuObject&) = default;
    ZuObject& operator=(const ZuObject&) = default;
    virtual ~ZuObject() = default;
};
