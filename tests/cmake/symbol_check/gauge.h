// Gauge: a class of the lower library; where Reading is defined is what the cases vary.
#pragma once

class Gauge {
public:
    int Reading() const;
    int Doubled() const;
};
