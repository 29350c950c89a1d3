# Filled in by the seam work.
