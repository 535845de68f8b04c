// Draws the kestrel shown by the example viewer and writes it as a raw picture:
// a little-endian u16 width and u16 height, then one palette index per pixel,
// rows from top to bottom, each row from left to right.
//
// The bird hovers above the viewer, seen from below with its wings spread and
// its tail fanned, the head turned aside to show its profile. Each part is
// built from simple geometry (ellipses, Bezier edges, capsules) and shaded as
// a tone from 0 (darkest) to 1 (lightest); the tones are mapped onto the
// viewer's grey palette at the end.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

constexpr int WIDTH = 245;
constexpr int HEIGHT = 86;
constexpr double MID_X = WIDTH / 2.0;  // the bird's axis of symmetry

// Palette indexes: 0 leaves the screen black, 2..16 run from dark grey to near white.
constexpr uint8_t TRANSPARENT = 0;
constexpr int DARKEST = 2;
constexpr int LIGHTEST = 16;

struct Point {
    double x, y;
};

// Tones of the picture, one per pixel; empty where the background shows.
using Canvas = std::vector<std::optional<double>>;

double mix(double a, double b, double t) { return a + (b - a) * t; }

double smoothstep(double edge0, double edge1, double x) {
    double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Distance from p to the segment a-b: capsules are used for stripes.
double distance_to_segment(Point p, Point a, Point b) {
    double dx = b.x - a.x, dy = b.y - a.y;
    double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return distance(p, {a.x + t * dx, a.y + t * dy});
}

// A fixed integer hash turned into a number in [0, 1): the plumage marks look
// scattered but come out the same on every run.
double random01(int x, int y, uint32_t seed) {
    uint32_t h = seed ^ (static_cast<uint32_t>(x) * 0x9E3779B1u) ^ (static_cast<uint32_t>(y) * 0x85EBCA77u);
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return (h >> 8) / 16777216.0;
}

// How far inside an ellipse p lies: 0 at the centre, 1 on the outline.
double ellipse_radius(Point p, Point centre, double radius_x, double radius_y) {
    return std::hypot((p.x - centre.x) / radius_x, (p.y - centre.y) / radius_y);
}

// Where a point lies across a row of feathers, each one unit of `position`
// wide: 1 on the line between two feathers, 0 down the middle of one.
double feather_edge(double position) { return 1 - 2 * std::abs(position - std::round(position)); }

// How strongly p is covered (0..1) by small elliptical marks scattered one per
// cell of a jittered grid; a cell holds a mark with the given probability.
double marks(Point p, double cell, double radius_x, double radius_y, double probability, uint32_t seed) {
    int cell_x = static_cast<int>(std::floor(p.x / cell)), cell_y = static_cast<int>(std::floor(p.y / cell));
    double cover = 0;
    for (int j = cell_y - 1; j <= cell_y + 1; ++j)
        for (int i = cell_x - 1; i <= cell_x + 1; ++i) {
            if (random01(i, j, seed) >= probability) continue;
            Point centre{(i + 0.2 + 0.6 * random01(i, j, seed + 1)) * cell,
                         (j + 0.2 + 0.6 * random01(i, j, seed + 2)) * cell};
            cover = std::max(cover, 1 - smoothstep(0.5, 1.0, ellipse_radius(p, centre, radius_x, radius_y)));
        }
    return cover;
}

// Lambert shading of an ellipsoid bulging towards the viewer, lit from the
// upper left: 1 facing the light, falling towards 0 at the far rim.
double ellipsoid_light(Point p, Point centre, double radius_x, double radius_y) {
    double nx = (p.x - centre.x) / radius_x, ny = (p.y - centre.y) / radius_y;
    double nz = std::sqrt(std::max(0.0, 1 - nx * nx - ny * ny));
    constexpr double lx = -0.40, ly = -0.45, lz = 0.80;  // unit length
    return std::max(0.0, nx * lx + ny * ly + nz * lz);
}

// Calls shade for the centre of every pixel and stores the tones it returns;
// pixels it leaves empty keep what lies beneath.
template <typename Shade>
void paint(Canvas& canvas, Shade shade) {
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x)
            if (std::optional<double> tone = shade(Point{x + 0.5, y + 0.5}))
                canvas[y * WIDTH + x] = std::clamp(*tone, 0.0, 1.0);
}

// A cubic Bezier curve whose x grows steadily from start to end, so it can be
// read as a function y(x).
struct Curve {
    Point p0, p1, p2, p3;

    Point at(double t) const {
        double s = 1 - t;
        double a = s * s * s, b = 3 * s * s * t, c = 3 * s * t * t, d = t * t * t;
        return {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y};
    }

    double y_at(double x) const {
        double low = 0, high = 1;
        for (int step = 0; step < 30; ++step) {
            double middle = (low + high) / 2;
            (at(middle).x < x ? low : high) = middle;
        }
        return at(low).y;
    }
};

// An outline edge in two pieces, the second starting where the first ends.
struct Edge {
    Curve inner, outer;

    double y_at(double x) const { return x < outer.p0.x ? inner.y_at(x) : outer.y_at(x); }
};

// The tail, fanned as a kestrel fans it to hover: grey with fine bars, a broad
// dark band near the tip and a pale edge, feathers spreading from the rump.
void draw_tail(Canvas& canvas) {
    constexpr double base_y = 42, tip_y = 84;
    paint(canvas, [&](Point p) -> std::optional<double> {
        double half_width = 5 + 11 * (p.y - base_y) / (tip_y - base_y);
        double across = (p.x - MID_X) / half_width;
        double from_tip = tip_y - 7 * across * across - p.y;  // the fanned end is rounded
        if (p.y < base_y || std::abs(across) > 1 || from_tip < 0) return std::nullopt;
        double tone = 0.66;  // pale grey between thin bars
        if (from_tip < 1.6)
            tone = 0.97;
        else if (from_tip < 7.5)
            tone = 0.10;
        else if (std::fmod(from_tip - 7.5, 4.2) > 3.0)
            tone = 0.40;
        // Thin darker lines where the overlapping tail feathers meet.
        tone -= 0.10 * smoothstep(0.75, 1.0, feather_edge(std::atan2(p.x - MID_X, p.y - 24) * 16));
        tone *= 0.55 + 0.45 * std::sqrt(1 - across * across);  // rounded across its width
        tone *= 0.6 + 0.4 * smoothstep(base_y, base_y + 12, p.y);  // in the body's shadow at the root
        return tone;
    });
}

// One wing, mirrored by side (-1 left, +1 right), laid out in distances from
// the bird's axis. Each edge has two pieces: the arm out to the wrist, where
// the leading edge bends back, and the narrowing hand out to the pointed tip.
void draw_wing(Canvas& canvas, int side) {
    constexpr double root = 9, tip = 122;
    const Edge leading{{{root, 22}, {20, 12}, {35, 9}, {50, 9}}, {{50, 9}, {66, 11}, {100, 18}, {tip, 29}}};
    const Edge trailing{{{root, 38}, {28, 38}, {48, 37}, {64, 35}}, {{64, 35}, {80, 34}, {100, 33}, {tip, 29}}};
    const Point pivot{42, 6};  // the flight feathers radiate roughly from here
    paint(canvas, [&](Point pixel) -> std::optional<double> {
        Point p{(pixel.x - MID_X) * side, pixel.y};
        if (p.x < root || p.x > tip) return std::nullopt;
        double radius = distance(p, pivot), direction = std::atan2(p.y - pivot.y, p.x - pivot.x);
        // Narrow secondaries along the arm, broader primaries out in the hand.
        double secondary_edge = feather_edge(direction * 38), primary_edge = feather_edge(direction * 14);
        // Each flight feather ends in a rounded tip, which scallops the trailing edge.
        double front = leading.y_at(p.x), back = trailing.y_at(p.x) - 1.4 * secondary_edge;
        double span = (p.x - root) / (tip - root), chord = (p.y - front) / (back - front);
        if (chord < 0 || chord > 1) return std::nullopt;

        double tone;
        double covert_line = 0.52 - 0.22 * span;
        if (chord < covert_line) {
            // Underwing coverts: pale buff, spotted most densely near the leading edge.
            double spots = marks(p, 3.6, 1.1, 1.3, 0.85 - 0.5 * chord / covert_line, side < 0 ? 100 : 200);
            tone = 0.86 - 0.50 * spots;
        } else {
            // Flight feathers: paler grey crossed by fine bars, darker along the shafts.
            tone = 0.72;
            tone -= 0.16 * smoothstep(0.6, 0.8, std::fmod(radius, 3.2) / 3.2);
            tone -= 0.14 * smoothstep(0.7, 1.0, secondary_edge);
            // A soft shadow where the coverts overlap the feathers.
            tone -= 0.12 * (1 - smoothstep(0.0, 0.10, chord - covert_line));
        }
        // The outer primaries are dark, blackest at the tips, each dark part
        // ending inwards in a point and each feather outlined by a paler edge.
        double dark_from = 0.60 + 0.06 * primary_edge - 0.06 * chord;
        double dark_tone = 0.08 - 0.08 * smoothstep(0.75, 0.95, span) + 0.12 * smoothstep(0.85, 1.0, primary_edge);
        tone = mix(tone, dark_tone, smoothstep(dark_from - 0.02, dark_from + 0.02, span));
        // A light rim along the leading edge, shadow in the armpit, softened outline.
        tone += 0.18 * (1 - smoothstep(0.8, 2.2, p.y - front)) * (1 - span);
        tone *= 0.65 + 0.35 * smoothstep(0.0, 0.18, span);
        tone *= 0.5 + 0.5 * smoothstep(0.0, 1.2, std::min(p.y - front, back - p.y));
        return tone;
    });
}

// The body: a plump pale ellipsoid, its throat clean and its breast and belly
// streaked more and more densely towards the tail.
void draw_body(Canvas& canvas) {
    const Point centre{MID_X, 31};
    constexpr double radius_x = 14, radius_y = 18.5;
    paint(canvas, [&](Point p) -> std::optional<double> {
        double r = ellipse_radius(p, centre, radius_x, radius_y);
        if (r > 1) return std::nullopt;
        double streaks = marks(p, 4.2, 0.9, 1.9, smoothstep(centre.y - 12, centre.y + 4, p.y) * 0.8, 300);
        double tone = 0.88 - 0.55 * streaks;
        tone *= 0.35 + 0.70 * ellipsoid_light(p, centre, radius_x, radius_y);
        return tone;
    });
}

// The beak in profile, growing leftwards out of the head from the corner of
// its gape: the upper mandible arches over and hooks down past a short lower
// mandible, and a pale fleshy cere covers its root.
void draw_beak(Canvas& canvas, Point gape) {
    constexpr double length = 5.8, hook_drop = 2.0, lower_length = 3.2;
    paint(canvas, [&](Point p) -> std::optional<double> {
        double forward = gape.x - p.x, below = p.y - gape.y;
        if (forward < -0.5) return std::nullopt;
        if (forward < lower_length && below > -0.4) {
            if (below < 0.4) return 0.12;         // the dark line of the gape
            if (below < 1.6) return 0.45;         // lower mandible
            return std::nullopt;
        }
        if (below > hook_drop || std::hypot(forward, below - hook_drop) > length) return std::nullopt;
        if (forward < 1.8 && below < hook_drop - length + 2.2) return 0.88;  // cere
        return mix(0.68, 0.28, forward / length) + (below < -1.8 ? 0.15 : 0.0);  // light along the ridge
    });
}

// The head, turned to the left to look down past the viewer: seen in profile
// with a blue-grey crown and nape, pale cheek and throat, a dark eye in a
// bright ring, the dark moustache stripe below it and a small hooked beak.
void draw_head(Canvas& canvas) {
    const Point centre{MID_X - 1, 12};
    constexpr double radius_x = 9.5, radius_y = 9;
    const Point eye{MID_X - 4.2, 10};
    paint(canvas, [&](Point p) -> std::optional<double> {
        if (ellipse_radius(p, centre, radius_x, radius_y) > 1) return std::nullopt;
        // Grey above the eye line and on the nape, pale below it.
        double cheek = smoothstep(10.0, 13.5, p.y) * (1 - smoothstep(MID_X + 1, MID_X + 6, p.x));
        double tone = mix(0.50, 0.92, cheek);
        tone *= 0.40 + 0.70 * ellipsoid_light(p, centre, radius_x, radius_y);
        double from_eye = distance(p, eye);
        if (from_eye < 3.2) tone = 0.95;
        if (from_eye < 2.4) tone = distance(p, {eye.x - 0.8, eye.y - 0.8}) < 0.8 ? 1.0 : 0.0;
        // The moustache: a tapering dark stripe falling from below the eye.
        double stripe = distance_to_segment(p, {eye.x + 0.6, eye.y + 4.3}, {eye.x - 0.4, eye.y + 9.5});
        if (stripe < 1.4 - 0.6 * smoothstep(eye.y + 4.3, eye.y + 9.5, p.y)) tone = 0.06;
        return tone;
    });
    draw_beak(canvas, {MID_X - 9.2, 14.2});
}

// The palette index for a tone, or the transparent index for background.
uint8_t palette_index(const std::optional<double>& tone) {
    if (!tone) return TRANSPARENT;
    return static_cast<uint8_t>(DARKEST + std::lround(*tone * (LIGHTEST - DARKEST)));
}

bool write_picture(const char* path, const Canvas& canvas) {
    std::vector<uint8_t> bytes{WIDTH & 0xFF, WIDTH >> 8, HEIGHT & 0xFF, HEIGHT >> 8};
    for (const std::optional<double>& tone : canvas) bytes.push_back(palette_index(tone));
    FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_kestrel OUTPUT_PATH\n");
        return 2;
    }
    // Back to front: the tail and wings lie behind the body, the head on top.
    Canvas canvas(WIDTH * HEIGHT);
    draw_tail(canvas);
    draw_wing(canvas, -1);
    draw_wing(canvas, +1);
    draw_body(canvas);
    draw_head(canvas);
    if (!write_picture(argv[1], canvas)) {
        std::fprintf(stderr, "make_kestrel: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
