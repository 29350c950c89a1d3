# Filled in by the wire work.
