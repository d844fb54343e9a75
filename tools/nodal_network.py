"""Nodal analysis of a passive network for the tone-stack tools.

A network is a list of (node, node, kind, value) with kind "R" or "C"; the nodes "SRC" (the
source) and "GND" are given, and "OUT" is the output. A value that is a name is a variable
part: a resistor by its conductance symbol, a capacitor by its capacitance symbol.
"""
import sympy as sp
from sympy.polys.matrices import DomainMatrix


def nodal_determinants(network, conductance, capacitance, s):
    """Determinants of the nodal matrix and of the matrix with the output column replaced by the
    source injection, as polynomials in the generators [s, capacitances..., conductances...] (in
    the dictionaries' order). Returns (determinants, generators)."""
    nodes = []
    for a, b, *_ in network:
        for n in (a, b):
            if n not in ("SRC", "GND") and n not in nodes:
                nodes.append(n)
    index = {n: i for i, n in enumerate(nodes)}
    y = sp.zeros(len(nodes), len(nodes))
    injection = sp.zeros(len(nodes), 1)
    for a, b, kind, value in network:
        if kind == "R":
            admittance = conductance[value] if isinstance(value, str) else sp.Rational(1, value)
        else:
            admittance = s * (capacitance[value] if isinstance(value, str) else value)
        for p, q in ((a, b), (b, a)):
            if p in ("SRC", "GND"):
                continue
            y[index[p], index[p]] += admittance
            if q == "SRC":
                injection[index[p]] += admittance
            elif q != "GND":
                y[index[p], index[q]] -= admittance
    generators = [s] + list(capacitance.values()) + list(conductance.values())
    domain = sp.QQ[tuple(generators)]
    with_output = y.copy()
    with_output[:, index["OUT"]] = injection
    dets = [domain.to_sympy(DomainMatrix.from_Matrix(m).convert_to(domain).det()) for m in (y, with_output)]
    return dets, generators
