#!/usr/bin/env python3
"""Writes an OBJ grid of N x N quads as 2 N^2 triangles with a texture vertex per grid point
(default N = 1000: 2,000,000 triangles, 1,002,001 `v` and `vt` lines), for timing `info`.

    python3 bench/grid_obj.py OUT.obj [N]
"""
import sys

out, n = sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 1000
with open(out, "w") as f:
    f.write("o grid\n")
    for j in range(n + 1):
        f.write("".join("v %d %d 0\n" % (i, j) for i in range(n + 1)))
    for j in range(n + 1):
        f.write("".join("vt %.6f %.6f\n" % (i / n, j / n) for i in range(n + 1)))
    for j in range(n):
        rows = []
        for i in range(n):
            a = j * (n + 1) + i + 1
            b, c, d = a + 1, a + n + 2, a + n + 1
            rows.append("f %d/%d %d/%d %d/%d\nf %d/%d %d/%d %d/%d\n" % (a, a, b, b, c, c, a, a, c, c, d, d))
        f.write("".join(rows))
