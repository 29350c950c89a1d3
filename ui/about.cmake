# Filled in by the about-box work.
