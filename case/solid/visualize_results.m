% Draws the temperature field of "uv.txt" on its triangle mesh and saves the
% picture as "uv.png" in the same directory, without opening a window, so that
% the solver that started this script goes on as soon as it ends.
%
% "uv.txt" holds whitespace-separated numbers: nnode ndim nelem nvert_e, the
% ndim coordinates of every node, the nvert_e (1-based) vertices of every
% element, and one value per node.
%
% Run as "octave visualize_results.m"; the exit status is 0 when uv.png was written.

1;  % a script file, not a function file

function [xc, elements, u] = read_result_file(name)
  fid = fopen(name, 'r');
  if fid < 0
    error('cannot open %s', name);
  end
  data = fscanf(fid, '%f');
  fclose(fid);
  if numel(data) < 4
    error('%s: expected the header "nnode ndim nelem nvert_e"', name);
  end
  nnode = data(1); ndim = data(2); nelem = data(3); nvert = data(4);
  if ndim != 2 || nvert != 3
    error('%s: only triangle meshes in 2-D can be drawn (ndim %d, nvert_e %d)', name, ndim, nvert);
  end
  expected = 4 + nnode * ndim + nelem * nvert + nnode;
  if numel(data) != expected
    error('%s: expected %d numbers for %d nodes and %d elements, found %d', ...
          name, expected, nnode, nelem, numel(data));
  end
  p = 4;
  xc = reshape(data(p + 1 : p + nnode * ndim), ndim, nnode)';
  p += nnode * ndim;
  elements = reshape(data(p + 1 : p + nelem * nvert), nvert, nelem)';
  p += nelem * nvert;
  u = data(p + 1 : p + nnode);
  if any(elements(:) < 1 | elements(:) > nnode | elements(:) != round(elements(:)))
    error('%s: element vertices must be node numbers 1 ... %d', name, nnode);
  end
end

try
  [xc, elements, u] = read_result_file('uv.txt');

  % Without a display only the gnuplot toolkit can draw; it warns that it is
  % unmaintained, which says nothing about this picture.
  warning('off', 'Octave:gnuplot-graphics');
  figure_handle = figure('visible', 'off');
  if strcmp(graphics_toolkit(figure_handle), 'gnuplot')
    % gnuplot cannot interpolate colours on a patch: each triangle gets the
    % mean of its vertex values. It writes PNG through its cairo terminal.
    patch('Faces', elements, 'Vertices', xc, 'FaceVertexCData', mean(u(elements), 2), ...
          'FaceColor', 'flat', 'EdgeColor', 'none');
    device = '-dpngcairo';
  else
    patch('Faces', elements, 'Vertices', xc, 'FaceVertexCData', u, ...
          'FaceColor', 'interp', 'EdgeColor', 'none');
    device = '-dpng';
  end
  axis equal tight;
  colormap(jet(256));
  bar = colorbar;
  ylabel(bar, 'T [°C]');
  xlabel('x [m]');
  ylabel('y [m]');
  title('Temperature');
  print(figure_handle, 'uv.png', device);
  close(figure_handle);
  printf('visualize_results: wrote uv.png\n');
catch err
  fprintf(stderr, 'visualize_results: %s\n', err.message);
  exit(1);
end
