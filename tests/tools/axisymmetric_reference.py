#!/usr/bin/env python3
"""An implementation of its own of the stationary heat problem in a body of
revolution, to check solid-heat's against: linear triangles in the (r, z)
half-plane, every integral weighted by 2 pi r and integrated exactly for the
linear elements (the stiffness with the centroid's radius, the load of a
source taken at each element's centroid as 2 pi s |T| (2 r_i + r_j + r_k) / 12),
Dirichlet values prescribed at the given nodes, every other boundary
insulated (the axis included, a line of symmetry).

    axisymmetric_reference.py MESH CONDUCTIVITY SOURCE DIRICHLET OUT

MESH is a mesh text file of solid-heat's (1-based); SOURCE and DIRICHLET are
Python expressions in r and z; DIRICHLET is prescribed at the nodes of every
boundary edge none of whose ends lies on the axis r = 0. OUT receives one
value per node.
"""
import math
import sys

import numpy as np
import scipy.sparse
import scipy.sparse.linalg


def read_mesh(name):
    numbers = open(name).read().split()
    nnode, ndim, nelem, nvert = (int(v) for v in numbers[:4])
    at = 4
    xy = np.array([float(v) for v in numbers[at:at + 2 * nnode]]).reshape(nnode, 2)
    at += 2 * nnode
    tri = np.array([int(v) - 1 for v in numbers[at:at + 3 * nelem]]).reshape(nelem, 3)
    at += 3 * nelem
    nb = int(numbers[at])
    at += 1
    pairs = np.array([int(v) - 1 for v in numbers[at:at + 2 * nb]]).reshape(nb, 2)
    return xy, tri, pairs


def main():
    mesh, k, source, dirichlet, out = sys.argv[1:6]
    k = float(k)
    xy, tri, pairs = read_mesh(mesh)
    n = len(xy)
    rows, cols, vals = [], [], []
    f = np.zeros(n)
    for t in tri:
        p = xy[t]
        r = p[:, 0]
        jac = np.array([[p[1, 0] - p[0, 0], p[2, 0] - p[0, 0]], [p[1, 1] - p[0, 1], p[2, 1] - p[0, 1]]])
        area = abs(np.linalg.det(jac)) / 2
        grads = np.linalg.inv(jac).T @ np.array([[-1.0, 1.0, 0.0], [-1.0, 0.0, 1.0]])
        ke = 2 * math.pi * r.mean() * area * k * (grads.T @ grads)
        rc, zc = r.mean(), p[:, 1].mean()
        s = eval(source, {"math": math, "r": rc, "z": zc})
        f[t] += 2 * math.pi * s * area * (r.sum() + r) / 12
        for i in range(3):
            for j in range(3):
                rows.append(t[i]); cols.append(t[j]); vals.append(ke[i, j])
    K = scipy.sparse.csr_matrix((vals, (rows, cols)), shape=(n, n))
    fixed = sorted({int(v) for b in pairs if not (xy[b[0], 0] == 0 and xy[b[1], 0] == 0) for v in b})
    free = np.setdiff1d(np.arange(n), fixed)
    u = np.zeros(n)
    for i in fixed:
        u[i] = eval(dirichlet, {"math": math, "r": xy[i, 0], "z": xy[i, 1]})
    rhs = f[free] - K[free][:, fixed] @ u[fixed]
    u[free] = scipy.sparse.linalg.spsolve(K[free][:, free].tocsc(), rhs)
    with open(out, "w") as file:
        for v in u:
            file.write(repr(float(v)) + "\n")


if __name__ == "__main__":
    main()
