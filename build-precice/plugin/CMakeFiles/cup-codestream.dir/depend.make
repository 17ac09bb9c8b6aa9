# Empty dependencies file for cup-codestream.
# This may be replaced when dependencies are built.
