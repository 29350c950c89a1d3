# Filled in by the controls work.
