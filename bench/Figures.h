#pragma once

// A benchmark's figures, each added once with its JSON key, its label and its unit, and printed
// both ways from there: as text, a figure a line, and as one JSON line that also carries the
// labels and units (bench/run-all builds its tables from that line alone).
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

class Figures
{
public:
    explicit Figures(std::string bench) { text("bench", "bench", std::move(bench)); }

    // A number shown with `decimals` decimals; unit is "%", "ms", "KiB", "x" ... or empty.
    void number(const char *key, const char *label, double value, int decimals = 2, const char *unit = "")
    {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
        figures_.push_back({key, label, buf, unit, false});
    }
    void count(const char *key, const char *label, long value, const char *unit = "")
    {
        figures_.push_back({key, label, std::to_string(value), unit, false});
    }
    void flag(const char *key, const char *label, bool value) { figures_.push_back({key, label, value ? "true" : "false", "", false}); }
    void text(const char *key, const char *label, std::string value) { figures_.push_back({key, label, std::move(value), "", true}); }

    void print(const char *title) const
    {
        std::printf("%s\n", title);
        for (const Figure &f : figures_)
            if (f.key != "bench")
                std::printf("  %s: %s%s%s\n", f.label.c_str(), f.value.c_str(), f.unit.empty() ? "" : " ", f.unit.c_str());
        std::string json = "{", labels, units;
        for (const Figure &f : figures_) {
            json += quoted(f.key) + ":" + (f.isText ? quoted(f.value) : f.value) + ",";
            labels += (labels.empty() ? "" : ",") + quoted(f.key) + ":" + quoted(f.label);
            if (!f.unit.empty())
                units += (units.empty() ? "" : ",") + quoted(f.key) + ":" + quoted(f.unit);
        }
        json += "\"labels\":{" + labels + "},\"units\":{" + units + "}}";
        std::printf("%s\n", json.c_str());
        std::fflush(stdout);
    }

private:
    struct Figure
    {
        std::string key, label, value, unit;
        bool isText;
    };

    static std::string quoted(const std::string &s)
    {
        std::string out = "\"";
        for (char c : s) {
            if (c == '"' || c == '\\')
                out += '\\';
            out += c;
        }
        return out + "\"";
    }

    std::vector<Figure> figures_;
};

} // namespace bench
