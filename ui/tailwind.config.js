// Colours and radii read the theme variables, so a theme switch is one attribute change.
// Translucent shades (`bg-success/20`) are mixed from the variable, so they follow the theme too.
const themed = (variable) => `color-mix(in srgb, var(${variable}) calc(<alpha-value> * 100%), transparent)`;

/** @type {import('tailwindcss').Config} */
export default {
  content: ['./index.html', './src/**/*.{ts,tsx}', '!./src/**/*.test.{ts,tsx}'],
  theme: {
    screens: {
      sm: '640px',
      md: '768px',
      lg: '1024px',
      // A window too low for the counters at their full size beside the pattern.
      short: { raw: '(max-height: 760px)' },
    },
    extend: {
      colors: {
        background: themed('--color-bg'),
        foreground: themed('--color-text'),
        muted: { DEFAULT: themed('--color-surface-alt'), foreground: themed('--color-text-muted') },
        primary: { DEFAULT: themed('--color-primary'), foreground: themed('--color-primary-fg') },
        secondary: { DEFAULT: themed('--color-surface-alt'), foreground: themed('--color-text') },
        accent: themed('--color-accent'),
        destructive: { DEFAULT: themed('--color-danger'), foreground: themed('--color-primary-fg') },
        border: themed('--color-border'),
        input: themed('--color-border'),
        ring: themed('--color-primary'),
        success: themed('--color-success'),
        warning: themed('--color-warning'),
      },
      borderRadius: {
        sm: 'var(--radius-sm)',
        DEFAULT: 'var(--radius-md)',
        md: 'var(--radius-md)',
        lg: 'var(--radius-lg)',
      },
    },
  },
  plugins: [],
};
