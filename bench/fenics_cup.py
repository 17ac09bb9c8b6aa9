#!/usr/bin/python3
"""The cooling cup's implicit steps in FEniCS/DOLFINx 0.5, the peer of fem_scaling run.

    fenics_cup.py MESH SUBDOMAINS STEPS [PETSC OPTIONS ...]
    mpirun -n 15 fenics_cup.py MESH SUBDOMAINS STEPS [PETSC OPTIONS ...]

Reads a mesh file and its subdomain file of the solver's format (the files of
fem_scaling meshes) and solves the same weak form: conduction plus heat
capacity over the step (1 s), the convective (Robin) term on the outer edges
(1 W/m^2K, ambient 18 C), coffee at 85 C and the rest at 18 C at the start,
with the cup's three materials. The step matrix A and the capacity matrix M
are assembled once and every step solves A u_new = M u_old + f. The solver is
a PETSc KSP with the given options (default: LU by MUMPS, factorised once
before the first step).

Prints one line of key=value pairs like fem_scaling: set-up seconds (reading,
mesh, assembly, factorisation; the forms' JIT compilation is cached after a
first run), seconds per step, iterations per step, the coffee average (the
mean over the coffee's triangles of their vertex means, as the solver
reports it) and the peak resident memory summed over the ranks.
"""
import resource
import sys
import time

import numpy as np
import ufl
from mpi4py import MPI
from petsc4py import PETSc

import dolfinx
import dolfinx.cpp
import dolfinx.fem
import dolfinx.fem.petsc
import dolfinx.mesh

# Materials by the files' subdomain numbers: conductivity W/(m K), heat capacity J/(m^3 K).
CONDUCTIVITY = {1: 6.0, 2: 0.6, 3: 0.026}
HEAT_CAPACITY = {1: 2.0e6, 2: 4.184e6, 3: 1200.0}
COFFEE = 2
ALPHA, AMBIENT, COFFEE_START, DT = 1.0, 18.0, 85.0, 1.0
DEFAULT_OPTIONS = "-ksp_type preonly -pc_type lu -pc_factor_mat_solver_type mumps"


def read_files(mesh_file, subdomain_file):
    """Nodes, triangles (0-based), element subdomains and the outer edges' node pairs."""
    with open(mesh_file) as f:
        nnode, _, nelem, _ = (int(v) for v in f.readline().split())
        x = np.loadtxt(f, max_rows=nnode)
        cells = np.loadtxt(f, dtype=np.int64, max_rows=nelem) - 1
        nbedge = int(f.readline())
        pairs = np.loadtxt(f, dtype=np.int64, max_rows=nbedge).reshape(-1, 2) - 1
        sides = np.loadtxt(f, dtype=np.int64, max_rows=nbedge).reshape(-1, 2)
    with open(subdomain_file) as f:
        assert int(f.readline()) == nelem, subdomain_file + ": not one subdomain per element"
        subdomains = np.loadtxt(f, dtype=np.int64, max_rows=nelem)
    # An outer edge has the outside (0) on one side; all of the cup's lie beside wall or air.
    outer = pairs[(sides == 0).any(axis=1)]
    return x, cells, subdomains, np.sort(outer, axis=1)


def main():
    comm = MPI.COMM_WORLD
    mesh_file, subdomain_file, steps = sys.argv[1], sys.argv[2], int(sys.argv[3])
    options = " ".join(sys.argv[4:]) or DEFAULT_OPTIONS
    comm.Barrier()
    start = time.perf_counter()

    # ---------------------------------------------------------------- set-up
    if comm.rank == 0:
        x, cells, subdomains, outer = read_files(mesh_file, subdomain_file)
    else:
        x, cells = np.empty((0, 2)), np.empty((0, 3), dtype=np.int64)
        subdomains = outer = None
    subdomains = comm.bcast(subdomains, root=0)
    outer = comm.bcast(outer, root=0)
    domain = ufl.Mesh(ufl.VectorElement("Lagrange", ufl.triangle, 1))
    mesh = dolfinx.mesh.create_mesh(comm, cells, x, domain)
    del x, cells
    tdim = mesh.topology.dim
    ncells = mesh.topology.index_map(tdim).size_local
    cell_subdomain = subdomains[np.asarray(mesh.topology.original_cell_index)]
    node_of_geometry = np.asarray(mesh.geometry.input_global_indices)

    # Materials per cell (DG0).
    Q = dolfinx.fem.FunctionSpace(mesh, ("DG", 0))
    kappa, rhoc = dolfinx.fem.Function(Q), dolfinx.fem.Function(Q)
    # Whole arrays, not loops over the cells: a loop in Python took 1.2 s of
    # the set-up at 259 073 nodes, which is not FEniCS's.
    q_dofs = Q.dofmap.list.array
    assert len(q_dofs) == len(cell_subdomain)
    subdomain_ids = np.arange(max(CONDUCTIVITY) + 1)
    conductivity = np.array([CONDUCTIVITY.get(s, 0.0) for s in subdomain_ids])
    heat_capacity = np.array([HEAT_CAPACITY.get(s, 0.0) for s in subdomain_ids])
    kappa.x.array[q_dofs] = conductivity[cell_subdomain]
    rhoc.x.array[q_dofs] = heat_capacity[cell_subdomain]

    # The outer edges: exterior facets whose two nodes form one of the file's outer edges.
    mesh.topology.create_connectivity(tdim - 1, tdim)
    facets = dolfinx.mesh.exterior_facet_indices(mesh.topology)
    facet_nodes = dolfinx.cpp.mesh.entities_to_geometry(getattr(mesh, "_mesh", mesh), tdim - 1, facets, False)
    facet_pairs = np.sort(node_of_geometry[facet_nodes], axis=1)
    outer_keys = set(map(tuple, outer))
    robin = np.array([tuple(p) in outer_keys for p in facet_pairs], dtype=bool)
    tags = dolfinx.mesh.meshtags(mesh, tdim - 1, facets[robin], np.ones(robin.sum(), dtype=np.int32))
    ds = ufl.Measure("ds", domain=mesh, subdomain_data=tags)

    V = dolfinx.fem.FunctionSpace(mesh, ("Lagrange", 1))
    u, v = ufl.TrialFunction(V), ufl.TestFunction(V)
    step_form = dolfinx.fem.form(
        (kappa * ufl.inner(ufl.grad(u), ufl.grad(v)) + rhoc / DT * u * v) * ufl.dx + ALPHA * u * v * ds(1))
    mass_form = dolfinx.fem.form(rhoc / DT * u * v * ufl.dx)
    load_form = dolfinx.fem.form(ALPHA * AMBIENT * v * ds(1))
    A = dolfinx.fem.petsc.assemble_matrix(step_form)
    A.assemble()
    M = dolfinx.fem.petsc.assemble_matrix(mass_form)
    M.assemble()
    f = dolfinx.fem.petsc.assemble_vector(load_form)
    f.ghostUpdate(addv=PETSc.InsertMode.ADD, mode=PETSc.ScatterMode.REVERSE)

    # The start: 85 C at every node of a coffee triangle, 18 C elsewhere. A P1
    # space on a P1 mesh lists a cell's dofs in the order of its geometry nodes.
    field = dolfinx.fem.Function(V)
    field.x.array[:] = AMBIENT
    cell_dofs = V.dofmap.list.array.reshape(-1, 3)
    coffee_cells = cell_subdomain == COFFEE
    field.x.array[cell_dofs[coffee_cells].ravel()] = COFFEE_START

    petsc_options = PETSc.Options()
    tokens = options.split()
    for k, token in enumerate(tokens):
        if token.startswith("-") and not token[1:2].isdigit():
            value = tokens[k + 1] if k + 1 < len(tokens) and not tokens[k + 1].startswith("-") else ""
            petsc_options["cup_" + token[1:]] = value
    ksp = PETSc.KSP().create(comm)
    ksp.setOptionsPrefix("cup_")
    ksp.setOperators(A)
    ksp.setFromOptions()
    # An iterative method starts from the previous field, as fem_scaling's do.
    ksp.setInitialGuessNonzero(ksp.getType() != PETSc.KSP.Type.PREONLY)
    ksp.setUp()
    setup = time.perf_counter() - start

    # ------------------------------------------------------------- time loop
    b = A.createVecRight()
    iterations = 0
    step_times = []
    comm.Barrier()
    loop = time.perf_counter()
    for _ in range(steps):
        begin = time.perf_counter()
        M.multAdd(field.vector, f, b)
        ksp.solve(b, field.vector)
        iterations += ksp.getIterationNumber()
        step_times.append(time.perf_counter() - begin)
    comm.Barrier()
    per_step = (time.perf_counter() - loop) / steps
    step_median = sorted(step_times)[steps // 2]
    field.x.scatter_forward()

    # ---------------------------------------------------------------- output
    own = coffee_cells[:ncells]
    vertex_means = field.x.array[cell_dofs[:ncells][own]].mean(axis=1)
    coffee = comm.allreduce(vertex_means.sum()) / comm.allreduce(len(vertex_means))
    peak_mb = comm.allreduce(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss) / 1024.0
    if comm.rank == 0:
        print(f"nodes={mesh.geometry.index_map().size_global} method=fenics ranks={comm.size} "
              f"steps={steps} setup={setup:.6g} step={per_step:.6g} step_median={step_median:.6g} "
              f"iterations={iterations / steps:g} coffee={coffee:.12g} peak_mb={peak_mb:.6g}")


if __name__ == "__main__":
    main()
