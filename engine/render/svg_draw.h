#pragma once
#include <cstddef>
#include <cstdint>

// The vector drawing the sprite store loads only when a picture has no bake (sprites.cpp): a
// module of its own, so that librsvg, cairo, pango and what they bring cost a game that reads
// its bakes nothing. Plain C entry points, looked up by name.
extern "C" {

// The document's own pixel size. False when it cannot be read.
using FarmSvgSizeFn = bool (*)(const char* file, double* width, double* height);
// Pixels for a picture of width × height, 4 bytes each; nullptr refuses.
using FarmSvgAllocateFn = uint8_t* (*)(void* context, int width, int height);
// Draws the document stretched over width × height pixels (either 0: its own size times
// `scale`) into what `allocate` hands out, as premultiplied R, G, B, A bytes, rows from the top.
// False with the reason in `error` (NUL-terminated, cut to `errorSize`).
using FarmSvgDrawFn = bool (*)(const char* file, int width, int height, double scale, FarmSvgAllocateFn allocate,
                               void* context, char* error, size_t errorSize);

bool farm_svg_size(const char* file, double* width, double* height);
bool farm_svg_draw(const char* file, int width, int height, double scale, FarmSvgAllocateFn allocate, void* context,
                   char* error, size_t errorSize);
}
