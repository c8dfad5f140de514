# The fast-against-plain targets, one per module with a fast path: each calls
# the shipped kernels and their plain references on the same decoded input
# (differential/NAME.cpp), as fuzz_NAME_differential.
set(MEX_FUZZ_DIFFERENTIAL rungstack binprobe specbisect bandsweep equitaper)
