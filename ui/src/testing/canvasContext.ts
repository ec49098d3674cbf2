// jsdom has no 2D canvas context (getContext answers null), and the markup canvas library needs
// one to build its stage. This stand-in accepts every drawing call and draws nothing; hit tests
// read empty pixels, so pointer events land on the stage itself.

const noop = (): void => undefined;

class StandInContext2D {
  canvas: HTMLCanvasElement;
  fillStyle: unknown = '#000000';
  strokeStyle: unknown = '#000000';
  lineWidth = 1;
  lineCap = 'butt';
  lineJoin = 'miter';
  globalAlpha = 1;
  globalCompositeOperation = 'source-over';
  font = '10px sans-serif';
  textAlign = 'start';
  textBaseline = 'alphabetic';
  shadowColor = 'rgba(0, 0, 0, 0)';
  shadowBlur = 0;
  shadowOffsetX = 0;
  shadowOffsetY = 0;
  imageSmoothingEnabled = true;
  lineDashOffset = 0;
  miterLimit = 10;
  letterSpacing = '0px';

  constructor(canvas: HTMLCanvasElement) {
    this.canvas = canvas;
  }

  save = noop;
  restore = noop;
  scale = noop;
  rotate = noop;
  translate = noop;
  transform = noop;
  setTransform = noop;
  resetTransform = noop;
  beginPath = noop;
  closePath = noop;
  moveTo = noop;
  lineTo = noop;
  bezierCurveTo = noop;
  quadraticCurveTo = noop;
  arc = noop;
  arcTo = noop;
  ellipse = noop;
  rect = noop;
  roundRect = noop;
  fill = noop;
  stroke = noop;
  clip = noop;
  fillRect = noop;
  strokeRect = noop;
  clearRect = noop;
  fillText = noop;
  strokeText = noop;
  drawImage = noop;
  putImageData = noop;
  setLineDash = noop;
  getLineDash = (): number[] => [];
  isPointInPath = (): boolean => false;
  isPointInStroke = (): boolean => false;
  measureText = (text: string) => ({ width: text.length * 6, actualBoundingBoxAscent: 8, actualBoundingBoxDescent: 2 });
  createImageData = (width: number, height: number) => ({ width, height, data: new Uint8ClampedArray(width * height * 4) });
  getImageData = (_x: number, _y: number, width: number, height: number) => ({
    width,
    height,
    data: new Uint8ClampedArray(Math.max(1, width * height) * 4),
  });
  createLinearGradient = () => ({ addColorStop: noop });
  createRadialGradient = () => ({ addColorStop: noop });
  createPattern = () => null;
}

if (typeof window !== 'undefined') {
  const contexts = new WeakMap<HTMLCanvasElement, StandInContext2D>();
  HTMLCanvasElement.prototype.getContext = function getContext(this: HTMLCanvasElement, kind: string) {
    if (kind !== '2d') return null;
    let context = contexts.get(this);
    if (!context) {
      context = new StandInContext2D(this);
      contexts.set(this, context);
    }
    return context;
  } as unknown as HTMLCanvasElement['getContext'];
}
